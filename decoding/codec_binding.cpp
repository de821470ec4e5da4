#include "decoding/codec_binding.h"

#include <algorithm>
#include <string>

#include "core/conversion_state.h"
#include "core/error_code.h"
#include "decoding/interleaver.h"
#include "platform/library.h"

namespace tonvert {
namespace {

constexpr int kMaxCodecNameLength = 32;

CodecEntryPoints g_codec{};
CodecFormat g_codecFormat{};

// The program's own codec folder, beside the executable. Empty when the
// executable cannot be located: a relative folder would depend on the
// working folder, which never decides what is loaded.
std::string DefaultCodecFolder() {
  const std::string executableFolder = platform::ExecutableFolder();
  return executableFolder.empty() ? std::string() : executableFolder + "../lib/tonvert/";
}

std::string& CodecFolder() {
  static std::string folder = DefaultCodecFolder();
  return folder;
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The codec folder first, then the platform's ordinary library search.
platform::Library* LoadModule(const std::string& fileName) {
  if (!CodecFolder().empty()) {
    platform::Library* module = platform::LibraryLoad((CodecFolder() + fileName).c_str());
    if (module != nullptr) return module;
  }
  return platform::LibraryLoad(fileName.c_str());
}

platform::Library* FailBinding(platform::Library* module, ErrorCode code) {
  platform::LibraryRelease(module);
  g_codec = CodecEntryPoints{};
  SetLastError(code);
  return nullptr;
}

platform::Library* FailMissingModule(const char* codecName) {
  FailBinding(nullptr, kErrNoCodec);
  NoteMissingModule(codecName);
  return nullptr;
}

}  // namespace

CodecEntryPoints& Codec() { return g_codec; }

CodecFormat& CurrentCodecFormat() { return g_codecFormat; }

bool IsValidCodecName(const char* name) {
  int length = 0;
  for (; name[length] != '\0'; ++length) {
    if (length == kMaxCodecNameLength || !IsNameCharacter(name[length])) return false;
  }
  return length > 0;
}

platform::Library* BindCodec(const StreamInfo& info) {
  State().missingCodec.clear();
  platform::Library* module = LoadCodecModule(info.codecName);
  if (module == nullptr) return FailMissingModule(info.codecName);

  g_codec.initDecoder = reinterpret_cast<InitDecoderFn>(platform::LibrarySymbol(module, "InitDecoder"));
  g_codec.freeDecoder = reinterpret_cast<FreeDecoderFn>(platform::LibrarySymbol(module, "FreeDecoder"));
  g_codec.decode = reinterpret_cast<DecodeFn>(platform::LibrarySymbol(module, "Decode"));
  g_codec.setFlavor = reinterpret_cast<SetFlavorFn>(platform::LibrarySymbol(module, "SetFlavor"));
  g_codec.setCodecData = reinterpret_cast<SetCodecDataFn>(platform::LibrarySymbol(module, "SetCodecData"));
  if (g_codec.initDecoder == nullptr || g_codec.freeDecoder == nullptr || g_codec.decode == nullptr) {
    return FailBinding(module, kErrNoCodec);
  }

  g_codecFormat.sampleRate = info.sampleRate;
  g_codecFormat.bitsPerSample = info.bitsPerSample;
  g_codecFormat.channels = info.channels;
  // A refused format leaves no decoder to free, so the module goes at once.
  if (g_codec.initDecoder(&g_codecFormat) != 0) return FailBinding(module, kErrCodecInit);
  if (g_codec.setCodecData != nullptr) {
    const uint32_t length = std::min<uint32_t>(info.codecDataSize, kMaxCodecDataSize);
    const CodecSetup setup{length != 0 ? info.codecData : nullptr, length, CodedPacketSize(info)};
    if (g_codec.setCodecData(&setup) != 0) {
      g_codec.freeDecoder();
      return FailBinding(module, kErrCodecInit);
    }
  }

  if (g_codec.setFlavor != nullptr) g_codec.setFlavor(info.flavor);
  return module;
}

void NoteMissingModule(const char* codecName) {
  SetLastError(kErrNoCodec);
  // Only a plain name is worth repeating to the user.
  State().missingCodec = IsValidCodecName(codecName) ? codecName : "";
}

platform::Library* LoadCodecModule(const char* codecName) {
  // The name comes from the file: only a plain name may reach the loader.
  if (!IsValidCodecName(codecName)) return nullptr;
  return LoadModule(CodecModuleFileName(codecName));
}

uint32_t CodedPacketSize(const StreamInfo& info) {
  if (UsesGenericInterleaver(info)) return info.subPacketSize;
  if (HasVariableFrames(info)) return 0;
  return info.frameSize;
}

std::string CodecModuleFileName(const char* codecName) { return std::string("ra32") + codecName + ".so"; }

const std::string& CodecModuleFolder() { return CodecFolder(); }

void SetCodecFolder(const char* folder) {
  std::string text = folder;
  if (!text.empty() && text.back() != '/') text += '/';
  CodecFolder() = text;
}

}  // namespace tonvert
