/*
 * Feeds a coded stream through a codec module frame by frame and gathers the PCM, gets reference
 * PCM from ffmpeg, and compares the two sample by sample. Problems are reported as non-fatal test
 * failures, so the helpers still return what they have and the calling test goes on.
 */
#include "tests/codecs/module_decoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "tests/support/test_paths.h"

namespace tonvert::test {

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 4096;

}  // namespace

std::string DecodeStream(ModuleHandle& module, CodecFormat format, std::optional<uint32_t> flavor,
                         const std::string& stream, size_t frameSize) {
  std::string pcm;
  if (module.initDecoder == nullptr || module.decode == nullptr || module.freeDecoder == nullptr) {
    ADD_FAILURE() << "module or entry point missing";
    return pcm;
  }
  if (module.initDecoder(&format) != 0) {
    ADD_FAILURE() << "InitDecoder refused " << format.sampleRate << " Hz " << format.bitsPerSample << " bits "
                  << format.channels << " channels";
    return pcm;
  }
  // Set after InitDecoder and before the first Decode; a module without SetFlavor is driven
  // without one.
  if (flavor && module.setFlavor != nullptr) module.setFlavor(*flavor);
  // substr shortens the last frame: 1501 bytes at 777 a frame give 777 and then 724.
  for (size_t offset = 0; offset < stream.size(); offset += frameSize) {
    const std::string frame = stream.substr(offset, frameSize);
    const uint32_t limit = RA_CODEC_MAX_OUTPUT(frame.size());
    std::vector<uint8_t> out(limit + kGuardBytes, kGuard);
    // Starts above any limit, so a Decode that never sets the count fails the check below.
    uint32_t count = 0xFFFFFFFFu;
    module.decode(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<uint32_t>(frame.size()), out.data(),
                  &count, 0xFFFFFFFFu);
    // Must come before the count is used as a length for append. The break still reaches
    // freeDecoder, so the module can be used again.
    if (count > limit) {
      ADD_FAILURE() << "Decode counted " << count << " bytes, more than " << limit;
      break;
    }
    for (size_t i = count; i < out.size(); ++i) {
      // Bytes past the count may be scratch, but never past the limit.
      if (i >= limit && out[i] != kGuard) {
        ADD_FAILURE() << "Decode wrote past its output limit at " << i;
        break;
      }
    }
    pcm.append(reinterpret_cast<const char*>(out.data()), count);
  }
  module.freeDecoder();
  return pcm;
}

std::string Ffmpeg(const std::string& arguments) {
  std::string output;
  // Looked up first, so that a missing program is told apart from a failed run.
  if (RunCommand("command -v ffmpeg >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "ffmpeg not found (tools/install-deps.sh installs it)";
    return output;
  }
  const int status = RunCommand("ffmpeg -hide_banner -nostdin -loglevel error " + arguments, &output);
  if (status != 0) ADD_FAILURE() << "ffmpeg " << arguments << " failed with status " << status;
  return output;
}

std::string PeerPcm(const std::string& path, const std::string& inputOptions) {
  return Ffmpeg(inputOptions + " -i '" + path + "' -f s16le -");
}

std::string SwapWords(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

std::string ComparePcm(const std::string& ours, const std::string& peer) {
  std::ostringstream problem;
  // Equal sizes let one index serve both strings in the loop below.
  if (ours.size() != peer.size()) {
    problem << "PCM sizes differ: ours " << ours.size() << " bytes, peer " << peer.size() << " bytes";
    return problem.str();
  }
  for (size_t i = 0; i + 1 < ours.size(); i += 2) {
    // Without the uint8_t casts a low byte of 0x80 or more would sign-extend and overwrite the
    // high byte. Bytes FF FF make 65535, which the int16_t cast turns into -1.
    const int a = static_cast<int16_t>(static_cast<uint8_t>(ours[i]) | static_cast<uint8_t>(ours[i + 1]) << 8);
    const int b = static_cast<int16_t>(static_cast<uint8_t>(peer[i]) | static_cast<uint8_t>(peer[i + 1]) << 8);
    if (std::abs(a - b) > 1) {
      problem << "sample " << i / 2 << ": ours " << a << ", peer " << b;
      return problem.str();
    }
  }
  return {};
}

}  // namespace tonvert::test
