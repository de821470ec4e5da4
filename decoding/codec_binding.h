#pragma once
// Binding of the codec module named by a stream: ra32<codecName>.so.

#include <string>

#include "codecs/ra_codec_abi.h"
#include "core/error_code.h"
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
  SetFlavorFn setFlavor;        // optional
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

// What binding a stream's codec came to.
struct CodecBinding {
  ErrorCode code = kNoError;
  std::string missingCodec;  // with kErrNoCodec for a module that is not there: its codec, when a valid name
  explicit operator bool() const { return code == kNoError; }
};

// Loads and initialises the module into codec, and hands it the
// codec-specific data when it takes them. Fails with kErrNoCodec (missing,
// invalid name, or a required entry point missing) or kErrCodecInit
// (InitDecoder or SetCodecData refused; the module is released again),
// codec left unbound.
CodecBinding BindCodec(const StreamInfo& info, BoundCodec& codec);
// Calls FreeDecoder when it is due and unloads the module; the record is
// unbound afterwards, so no entry point of a released module stays callable.
void ReleaseCodec(BoundCodec& codec);

// The one folder modules are loaded from: ../lib/tonvert/ beside the
// executable. The programs never change it; tests that load modules from a
// folder of their own set it here.
void SetCodecFolder(const char* folder);

// The codec to name for one without a module: its name when it is a valid
// one, otherwise nothing.
std::string MissingCodecName(const char* codecName);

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
