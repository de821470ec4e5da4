#pragma once
// Binding of the codec module named by a stream: ra32<codecName>.so.

#include <string>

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
  SetCodecDataFn setCodecData;  // optional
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

// Looks the entry points up in a loaded module; true when the three
// required ones (InitDecoder, FreeDecoder, Decode) are there.
bool FindEntryPoints(platform::Library* module, CodecEntryPoints& entryPoints);

// 1 to 32 letters, digits and '_': the only names that reach the loader.
bool IsValidCodecName(const char* name);

// Loads and initialises the module into codec, and hands it the
// codec-specific data when it takes them. False with lastError kErrNoCodec (missing
// — then missingCodec names a valid codec name —, invalid name, or a required
// entry point missing) or kErrCodecInit (InitDecoder or SetCodecData refused; the
// module is released again), codec left unbound.
bool BindCodec(const StreamInfo& info, BoundCodec& codec);
// Calls FreeDecoder when it is due and unloads the module; the record is
// unbound afterwards, so no entry point of a released module stays callable.
void ReleaseCodec(BoundCodec& codec);

// The one folder modules are loaded from: ../lib/tonvert/ beside the
// executable. The programs never change it; tests that load modules from a
// folder of their own set it here.
void SetCodecFolder(const char* folder);

// Stores kErrNoCodec for a codec without a module, and the codec's name beside it
// (SetMissingCodec) when it is a valid name.
void NoteMissingModule(const char* codecName);

// Loads the module of a valid codec name from the codec folder; nullptr
// when it cannot be loaded.
platform::Library* LoadCodecModule(const char* codecName);

// The size of the coded packets Decode receives for this stream: a genr
// group's sub-packets, nothing fixed for frames of varying size, otherwise
// the frame.
uint32_t CodedPacketSize(const StreamInfo& info);

// The module file name of a codec ("ra32cook.so").
std::string CodecModuleFileName(const char* codecName);
// The codec a module file name is for ("cook" for "ra32cook.so"); empty when
// the name is not that of a module of a valid codec name.
std::string CodecOfModuleFileName(const std::string& fileName);
// The folder modules are loaded from; empty when the executable cannot be located.
const std::string& CodecModuleFolder();

}  // namespace tonvert
