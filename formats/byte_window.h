#pragma once
// Bytes of a file by position, for a reader that mostly moves forward and
// looks a little ahead or back: it reads each byte from the file at most
// once while its positions stay within the window kept behind the furthest
// one read. Short reads (a packet header, a look at the next one) that do
// not join the window go to two small slots of their own, so that stepping
// over payloads does not read them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
struct File;
}

namespace tonvert {

struct ByteWindow {
  platform::File* file = nullptr;
  int64_t fileLength = 0;
  int64_t start = 0;  // file position of data[0]
  size_t size = 0;
  size_t capacity = 0;
  std::unique_ptr<uint8_t[]> data;
  struct Slot {
    int64_t start = -1;
    size_t size = 0;
    uint8_t bytes[32] = {};
  };
  Slot held[2];
  int nextSlot = 0;        // the one a miss replaces
  uint64_t bytesRead = 0;  // from the file
  // When set, every range read from the file, [first, second).
  std::vector<std::pair<int64_t, int64_t>>* readLog = nullptr;
};

void BeginWindow(ByteWindow& window, platform::File* file, int64_t fileLength);

// Up to `count` bytes at `at` (fewer at the end of the file or after a
// failed read, which the file remembers); *bytes points at them until the
// next call. Returns how many there are.
size_t BytesAt(ByteWindow& window, int64_t at, size_t count, const uint8_t** bytes);

// Exactly `count` bytes at `at` into `out`; false when they are not all there.
bool CopyAt(ByteWindow& window, int64_t at, void* out, size_t count);

// Offset of the first nonzero byte of bytes[0, count), or count.
size_t FirstNonZero(const uint8_t* bytes, size_t count);

}  // namespace tonvert
