// Stand-ins for stages that are not in the engine library yet, so that the
// readers can be tested on their own. Each part is compiled only while its
// real source is missing (see CMakeLists.txt).
#include <string>

#include "audio/resampler.h"
#include "decoding/codec_binding.h"
#include "platform/library.h"
#include "sinks/playback.h"
#include "tests/support/test_paths.h"

namespace tonvert {

#ifdef PENDING_CODEC_BINDING
namespace {
CodecEntryPoints codec{};
CodecFormat format{};
}  // namespace
CodecEntryPoints& Codec() { return codec; }
CodecFormat& CurrentCodecFormat() { return format; }
void SetCodecFolder(const char*) {}
platform::Library* BindCodec(const StreamInfo& info) {
  platform::Library* module = platform::LibraryLoad((test::CodecDir() + "ra32" + info.codecName + ".so").c_str());
  codec.initDecoder = reinterpret_cast<InitDecoderFn>(platform::LibrarySymbol(module, "InitDecoder"));
  codec.freeDecoder = reinterpret_cast<FreeDecoderFn>(platform::LibrarySymbol(module, "FreeDecoder"));
  codec.decode = reinterpret_cast<DecodeFn>(platform::LibrarySymbol(module, "Decode"));
  format = CodecFormat{info.sampleRate, info.bitsPerSample, info.channels};
  if (codec.initDecoder == nullptr || codec.decode == nullptr || codec.initDecoder(&format) != 0) {
    platform::LibraryRelease(module);
    codec = CodecEntryPoints{};
    return nullptr;
  }
  return module;
}
#endif

#ifdef PENDING_RESAMPLER
uint32_t FlushResampler(platform::File*, const StreamInfo&) { return 0; }
std::vector<int16_t> ResampleChannel(int, const uint8_t*, uint32_t, const StreamInfo&, int& outCount) {
  outCount = 0;
  return {};
}
uint32_t InterleaveChannels(platform::File*, const int16_t*, const int16_t*, int) { return 0; }
#endif

#ifdef PENDING_PLAYBACK
void PlaybackWrite(const uint8_t*, uint32_t) {}
#endif

}  // namespace tonvert
