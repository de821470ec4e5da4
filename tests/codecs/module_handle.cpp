/*
 * Loads a codec module by name and looks up its entry points once, holding the library until the
 * handle is destroyed; the function pointers must not be used after that.
 */
#include "tests/codecs/module_handle.h"

#include "tests/support/test_paths.h"

namespace tonvert::test {

ModuleHandle::ModuleHandle(const std::string& codecName) {
  // Loaded before the lookups, since Symbol reads library; "lpcJ" gives ra32lpcJ.so.
  library = platform::LibraryLoad((CodecDir() + "ra32" + codecName + ".so").c_str());
  initDecoder = reinterpret_cast<InitDecoderFn>(Symbol("InitDecoder"));
  freeDecoder = reinterpret_cast<FreeDecoderFn>(Symbol("FreeDecoder"));
  decode = reinterpret_cast<DecodeFn>(Symbol("Decode"));
  setFlavor = reinterpret_cast<SetFlavorFn>(Symbol("SetFlavor"));
  setCodecData = reinterpret_cast<SetCodecDataFn>(Symbol("SetCodecData"));
}

ModuleHandle::~ModuleHandle() { platform::LibraryRelease(library); }

void* ModuleHandle::Symbol(const char* name) const { return platform::LibrarySymbol(library, name); }

}  // namespace tonvert::test
