// Fuzz target: IdentifySourceFile on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/identify.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = tonvert::fuzz::WriteInput(data, size);
  tonvert::StreamInfo info;
  const tonvert::Identification identified = tonvert::IdentifySourceFile(path.c_str(), info);
  if (identified) {
    // An accepted record must be a proper one: zero-terminated texts.
    for (const char* text : {info.codecName, info.title, info.author, info.copyright, info.comment}) {
      bool terminated = false;
      for (int i = 0; i < tonvert::kTextFieldSize && !terminated; ++i) terminated = text[i] == '\0';
      if (!terminated) __builtin_trap();
    }
  } else if (identified.code == 0) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
