#pragma once
// Binding of the codec module named by a stream: ra32<codecName>.so.

#include "codecs/ra_codec_abi.h"
#include "core/stream_info.h"

namespace platform {
struct Library;
}

namespace tonvert {

// The entry points of the bound module, process-wide (one job at a time).
struct CodecEntryPoints {
  InitDecoderFn initDecoder;
  FreeDecoderFn freeDecoder;
  DecodeFn decode;
  SetFlavorFn setFlavor;  // optional
};

CodecEntryPoints& Codec();
// The format handed to InitDecoder; stays in place for the whole conversion.
CodecFormat& CurrentCodecFormat();

// 1 to 32 letters, digits and '_': the only names that reach the loader.
bool IsValidCodecName(const char* name);

// Loads and initialises the module. nullptr with lastError 106 (missing,
// invalid name, or a required entry point missing) or 107 (InitDecoder
// refused; the module is released again).
platform::Library* BindCodec(const StreamInfo& info);

// The one folder modules are loaded from: ../lib/tonvert/ beside the
// executable. The programs never change it; tests that load modules from a
// folder of their own set it here.
void SetCodecFolder(const char* folder);

}  // namespace tonvert
