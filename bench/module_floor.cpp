// module_floor: the cost of decoding alone. Loads a codec module and has it
// decode a file of raw frames, one Decode per frame, with nothing around it:
// no container, no reordering, no output. Prints the seconds it took.
//
//   module_floor MODULE.so RATE CHANNELS FLAVOR FRAME_BYTES FRAMES_FILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/ra_codec_abi.h"
#include "platform/file.h"
#include "platform/library.h"

// Returns 2 for a wrong argument count and 1 for a module, format or file that cannot be used. On
// success the seconds stand alone on standard output and the byte count goes to standard error, so
// a script can capture the time by itself.
int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: module_floor MODULE.so RATE CHANNELS FLAVOR FRAME_BYTES FRAMES_FILE\n");
    return 2;
  }
  platform::Library* module = platform::LibraryLoad(argv[1]);
  if (module == nullptr) {
    std::fprintf(stderr, "module_floor: cannot load %s\n", argv[1]);
    return 1;
  }
  auto init = reinterpret_cast<InitDecoderFn>(platform::LibrarySymbol(module, "InitDecoder"));
  auto flavor = reinterpret_cast<SetFlavorFn>(platform::LibrarySymbol(module, "SetFlavor"));
  auto decode = reinterpret_cast<DecodeFn>(platform::LibrarySymbol(module, "Decode"));
  auto release = reinterpret_cast<FreeDecoderFn>(platform::LibrarySymbol(module, "FreeDecoder"));
  CodecFormat format{static_cast<uint32_t>(std::atoi(argv[2])), 16, static_cast<uint16_t>(std::atoi(argv[3]))};
  const size_t frameBytes = std::strtoul(argv[5], nullptr, 10);
  // The order matters: init runs only once the needed functions are found and the frame size is
  // not 0. A size of 0, which strtoul also gives for text that is no number, would keep the
  // decoding loop from advancing.
  if (init == nullptr || decode == nullptr || release == nullptr || frameBytes == 0 || init(&format) != 0) {
    std::fprintf(stderr, "module_floor: the module does not decode that format\n");
    return 1;
  }
  // SetFlavor is optional: without it the FLAVOR argument has no effect.
  if (flavor != nullptr) flavor(static_cast<uint32_t>(std::atoi(argv[4])));

  platform::File* file = platform::FileOpenRead(argv[6]);
  const int64_t length = file == nullptr ? -1 : platform::FileLength(file);
  std::vector<uint8_t> frames(length > 0 ? static_cast<size_t>(length) : 0);
  size_t delivered = 0;
  // A short read fails too, or the zeros left at the end of the buffer would be decoded and timed
  // as frames.
  if (length <= 0 || platform::FileRead(file, frames.data(), frames.size(), &delivered) != platform::FileStatus::Ok ||
      delivered != frames.size()) {
    std::fprintf(stderr, "module_floor: cannot read %s\n", argv[6]);
    return 1;
  }
  platform::FileClose(file);

  // Allocated before the clock starts and reused, each frame's output going to the start of the
  // buffer.
  std::vector<uint8_t> pcm(RA_CODEC_MAX_OUTPUT(frameBytes));
  uint64_t pcmBytes = 0;
  const auto start = std::chrono::steady_clock::now();
  // An incomplete last frame is left out: with 60-byte frames and 150 bytes, offsets 0 and 60 are
  // decoded and 120 is not.
  for (size_t offset = 0; offset + frameBytes <= frames.size(); offset += frameBytes) {
    uint32_t count = 0;
    decode(frames.data() + offset, static_cast<uint32_t>(frameBytes), pcm.data(), &count, 0xFFFFFFFFu);
    pcmBytes += count;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // The clock has stopped by now, so teardown is not counted. The module is released last because
  // release is code inside it.
  release();
  platform::LibraryRelease(module);
  std::printf("%.3f\n", took.count());
  std::fprintf(stderr, "module_floor: %llu PCM bytes\n", static_cast<unsigned long long>(pcmBytes));
  return 0;
}
