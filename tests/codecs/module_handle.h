// A codec module loaded from the build's codec folder, with its entry points.
#pragma once

#include <string>

#include "codecs/ra_codec_abi.h"
#include "platform/library.h"

namespace tonvert::test {

struct ModuleHandle {
  platform::Library* library = nullptr;
  InitDecoderFn initDecoder = nullptr;
  FreeDecoderFn freeDecoder = nullptr;
  DecodeFn decode = nullptr;
  SetFlavorFn setFlavor = nullptr;
  SetCodecDataFn setCodecData = nullptr;

  explicit ModuleHandle(const std::string& codecName);
  ~ModuleHandle();
  ModuleHandle(const ModuleHandle&) = delete;
  ModuleHandle& operator=(const ModuleHandle&) = delete;

  void* Symbol(const char* name) const;
};

}  // namespace tonvert::test
