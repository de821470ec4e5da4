#include "decoding/codec_binding.h"

#include <string>

#include "core/error_code.h"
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

// Only the codec folder: the platform's library search could reach the
// working folder (an empty entry of its search path) or anywhere else.
platform::Library* LoadModule(const std::string& fileName) {
  if (CodecFolder().empty()) return nullptr;
  return platform::LibraryLoad((CodecFolder() + fileName).c_str());
}

platform::Library* FailBinding(platform::Library* module, ErrorCode code) {
  platform::LibraryRelease(module);
  g_codec = CodecEntryPoints{};
  SetLastError(code);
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
  // The name comes from the file: only a plain name may reach the loader.
  if (!IsValidCodecName(info.codecName)) return FailBinding(nullptr, kErrNoCodec);
  platform::Library* module = LoadModule(std::string("ra32") + info.codecName + ".so");
  if (module == nullptr) return FailBinding(nullptr, kErrNoCodec);

  g_codec.initDecoder = reinterpret_cast<InitDecoderFn>(platform::LibrarySymbol(module, "InitDecoder"));
  g_codec.freeDecoder = reinterpret_cast<FreeDecoderFn>(platform::LibrarySymbol(module, "FreeDecoder"));
  g_codec.decode = reinterpret_cast<DecodeFn>(platform::LibrarySymbol(module, "Decode"));
  g_codec.setFlavor = reinterpret_cast<SetFlavorFn>(platform::LibrarySymbol(module, "SetFlavor"));
  if (g_codec.initDecoder == nullptr || g_codec.freeDecoder == nullptr || g_codec.decode == nullptr) {
    return FailBinding(module, kErrNoCodec);
  }

  g_codecFormat.sampleRate = info.sampleRate;
  g_codecFormat.bitsPerSample = info.bitsPerSample;
  g_codecFormat.channels = info.channels;
  // A refused format leaves no decoder to free, so the module goes at once.
  if (g_codec.initDecoder(&g_codecFormat) != 0) return FailBinding(module, kErrCodecInit);

  if (g_codec.setFlavor != nullptr) g_codec.setFlavor(info.flavor);
  return module;
}

void SetCodecFolder(const char* folder) {
  std::string text = folder;
  if (!text.empty() && text.back() != '/') text += '/';
  CodecFolder() = text;
}

}  // namespace tonvert
