#pragma once
// Binding of the codec module named by a stream: ra32<codecName>.so.

#include <string>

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
  SetCodecDataFn setCodecData;  // optional
};

CodecEntryPoints& Codec();
// The format handed to InitDecoder; stays in place for the whole conversion.
CodecFormat& CurrentCodecFormat();

// 1 to 32 letters, digits and '_': the only names that reach the loader.
bool IsValidCodecName(const char* name);

// Loads and initialises the module, and hands it the codec-specific data
// when it takes them. nullptr with lastError 106 (missing, invalid name, or a
// required entry point missing) or 107 (InitDecoder or SetCodecData refused;
// the module is released again).
platform::Library* BindCodec(const StreamInfo& info);

// The size of the coded packets Decode receives for this stream: a genr
// group's sub-packets, nothing fixed for frames of varying size, otherwise
// the frame.
uint32_t CodedPacketSize(const StreamInfo& info);

// Loads the module of a valid codec name: the codec folder first, then the
// platform's library search. nullptr when it cannot be loaded.
platform::Library* LoadCodecModule(const char* codecName);

// Stores 106 for a codec without a module, and the codec's name beside it
// (State().missingCodec) when it is a valid name.
void NoteMissingModule(const char* codecName);

// The module file name of a codec ("ra32cook.so").
std::string CodecModuleFileName(const char* codecName);
// The folder searched first; empty when the executable cannot be located.
const std::string& CodecModuleFolder();

// The folder searched before the platform's library search; by default
// ../lib/tonvert/ beside the executable. Tests point it at their build tree.
void SetCodecFolder(const char* folder);

}  // namespace tonvert
