#pragma once
// Binding of the codec module named by a stream: ra32<codecName>.so.

#include "codecs/ra_codec_abi.h"
#include "core/stream_info.h"

namespace platform {
struct Library;
}

namespace tonvert {

// The entry points of a bound module.
struct CodecEntryPoints {
  InitDecoderFn initDecoder;
  FreeDecoderFn freeDecoder;
  DecodeFn decode;
  SetFlavorFn setFlavor;  // optional
};

// One job's codec: the module, its entry points and the format handed to
// InitDecoder. A module may keep the format's address, so the record stays
// in place (it is not copied) from BindCodec to ReleaseCodec.
struct BoundCodec {
  platform::Library* module = nullptr;
  CodecEntryPoints entryPoints{};
  CodecFormat format{};
  bool decoderReady = false;  // InitDecoder succeeded: FreeDecoder is due

  BoundCodec() = default;
  BoundCodec(const BoundCodec&) = delete;
  BoundCodec& operator=(const BoundCodec&) = delete;
};

// 1 to 32 letters, digits and '_': the only names that reach the loader.
bool IsValidCodecName(const char* name);

// Loads and initialises the module into codec. False with lastError 106
// (missing, invalid name, or a required entry point missing) or 107
// (InitDecoder refused; the module is released again), codec left unbound.
bool BindCodec(const StreamInfo& info, BoundCodec& codec);
// Calls FreeDecoder when it is due and unloads the module; the record is
// unbound afterwards, so no entry point of a released module stays callable.
void ReleaseCodec(BoundCodec& codec);

// The one folder modules are loaded from: ../lib/tonvert/ beside the
// executable. The programs never change it; tests that load modules from a
// folder of their own set it here.
void SetCodecFolder(const char* folder);

}  // namespace tonvert
