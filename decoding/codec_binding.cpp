#include "decoding/codec_binding.h"

#include <algorithm>
#include <string>

#include "core/error_code.h"
#include "decoding/interleaver.h"
#include "platform/library.h"

namespace tonvert {
namespace {

constexpr int kMaxCodecNameLength = 32;
constexpr char kModulePrefix[] = "ra32";
constexpr char kModuleSuffix[] = ".so";

// The program's own codec folder, beside the executable. Empty when the
// executable cannot be located: a relative folder would depend on the
// working folder, which never decides what is loaded.
// The executable's path has no links in it, so its parent is the folder
// above; the result reads as a user would type it, without "bin/..".
std::string DefaultCodecFolder() {
  const std::string executableFolder = platform::ExecutableFolder();  // ends in '/'
  if (executableFolder.empty()) return {};
  const size_t parentEnd = executableFolder.rfind('/', executableFolder.size() - 2);
  if (parentEnd == std::string::npos) return executableFolder + "../lib/tonvert/";
  return executableFolder.substr(0, parentEnd + 1) + "lib/tonvert/";
}

std::string& CodecFolder() {
  static std::string folder = DefaultCodecFolder();
  return folder;
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Only the codec folder: the platform's library search could reach the
// working folder (an empty entry of its search path) or anywhere else.
platform::Library* LoadModule(const std::string& fileName) {
  if (CodecFolder().empty()) return nullptr;
  return platform::LibraryLoad((CodecFolder() + fileName).c_str());
}

CodecBinding FailBinding(BoundCodec& codec, ErrorCode code) {
  platform::LibraryRelease(codec.module);
  codec.module = nullptr;
  codec.entryPoints = CodecEntryPoints{};
  return CodecBinding{.code = code, .missingCodec = {}};
}

}  // namespace

bool IsValidCodecName(const char* name) {
  int length = 0;
  for (; name[length] != '\0'; ++length) {
    if (length == kMaxCodecNameLength || !IsNameCharacter(name[length])) return false;
  }
  return length > 0;
}

bool FindEntryPoints(platform::Library* module, CodecEntryPoints& entry) {
  entry.initDecoder = reinterpret_cast<InitDecoderFn>(platform::LibrarySymbol(module, "InitDecoder"));
  entry.freeDecoder = reinterpret_cast<FreeDecoderFn>(platform::LibrarySymbol(module, "FreeDecoder"));
  entry.decode = reinterpret_cast<DecodeFn>(platform::LibrarySymbol(module, "Decode"));
  entry.setFlavor = reinterpret_cast<SetFlavorFn>(platform::LibrarySymbol(module, "SetFlavor"));
  entry.setCodecData = reinterpret_cast<SetCodecDataFn>(platform::LibrarySymbol(module, "SetCodecData"));
  return entry.initDecoder != nullptr && entry.freeDecoder != nullptr && entry.decode != nullptr;
}

CodecBinding BindCodec(const StreamInfo& info, BoundCodec& codec) {
  codec.module = LoadCodecModule(info.codecName);
  if (codec.module == nullptr) {
    CodecBinding missing = FailBinding(codec, kErrNoCodec);
    missing.missingCodec = MissingCodecName(info.codecName);
    return missing;
  }

  CodecEntryPoints& entry = codec.entryPoints;
  if (!FindEntryPoints(codec.module, entry)) return FailBinding(codec, kErrNoCodec);

  codec.format.sampleRate = info.sampleRate;
  codec.format.bitsPerSample = info.bitsPerSample;
  codec.format.channels = info.channels;
  // A refused format leaves no decoder to free, so the module goes at once.
  if (entry.initDecoder(&codec.format) != 0) return FailBinding(codec, kErrCodecInit);
  if (entry.setCodecData != nullptr) {
    const uint32_t length = std::min<uint32_t>(info.codecDataSize, kMaxCodecDataSize);
    const CodecSetup setup{length != 0 ? info.codecData : nullptr, length, CodedPacketSize(info)};
    if (entry.setCodecData(&setup) != 0) {
      entry.freeDecoder();
      return FailBinding(codec, kErrCodecInit);
    }
  }
  codec.decoderReady = true;

  if (entry.setFlavor != nullptr) entry.setFlavor(info.flavor);
  return CodecBinding{};
}

void ReleaseCodec(BoundCodec& codec) {
  if (codec.decoderReady) codec.entryPoints.freeDecoder();
  codec.decoderReady = false;
  platform::LibraryRelease(codec.module);
  codec.module = nullptr;
  codec.entryPoints = CodecEntryPoints{};
}

std::string MissingCodecName(const char* codecName) {
  // Only a plain name is worth repeating to the user.
  return IsValidCodecName(codecName) ? codecName : "";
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

std::string CodecModuleFileName(const char* codecName) {
  return std::string(kModulePrefix) + codecName + kModuleSuffix;
}

std::string CodecOfModuleFileName(const std::string& fileName) {
  const size_t prefix = sizeof kModulePrefix - 1, suffix = sizeof kModuleSuffix - 1;
  if (fileName.size() <= prefix + suffix || fileName.compare(0, prefix, kModulePrefix) != 0 ||
      fileName.compare(fileName.size() - suffix, suffix, kModuleSuffix) != 0) {
    return std::string();
  }
  const std::string codec = fileName.substr(prefix, fileName.size() - prefix - suffix);
  return IsValidCodecName(codec.c_str()) ? codec : std::string();
}

const std::string& CodecModuleFolder() { return CodecFolder(); }

void SetCodecFolder(const char* folder) {
  std::string text = folder;
  if (!text.empty() && text.back() != '/') text += '/';
  CodecFolder() = text;
}

}  // namespace tonvert
