#include "formats/byte_window.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"

namespace tonvert {
namespace {

// How far behind the position asked for the window keeps its bytes: more
// than any look back of the packet walk (its search returns to a candidate
// at most a packet and a block behind).
constexpr size_t kKeptBehind = 1u << 20;
// The window is compacted only when it has grown this far past what it keeps.
constexpr size_t kCompactAt = 8u << 20;

// Reads [at, at + count) from the file into out; returns what arrived.
size_t ReadFromFile(ByteWindow& window, int64_t at, uint8_t* out, size_t count) {
  if (count == 0 || !platform::FileSeek(window.file, at, platform::SeekOrigin::Begin)) return 0;
  size_t total = 0;
  while (total < count) {
    size_t delivered = 0;
    if (platform::FileRead(window.file, out + total, count - total, &delivered) != platform::FileStatus::Ok ||
        delivered == 0) {
      break;
    }
    total += delivered;
  }
  window.bytesRead += total;
  if (window.readLog != nullptr && total != 0) window.readLog->emplace_back(at, at + int64_t(total));
  return total;
}

// Fills [at, at + count) of out from the file, taking the bytes that the slot
// holds from it instead; returns how many arrived in order.
size_t FillFromFile(ByteWindow& window, int64_t at, uint8_t* out, size_t count) {
  const int64_t end = at + int64_t(count);
  const int64_t slotEnd = window.slotStart + int64_t(window.slotSize);
  if (window.slotSize == 0 || slotEnd <= at || window.slotStart >= end) return ReadFromFile(window, at, out, count);
  const int64_t from = std::max(at, window.slotStart);
  const int64_t to = std::min(end, slotEnd);
  const size_t before = size_t(from - at);
  if (ReadFromFile(window, at, out, before) != before) return 0;
  std::memcpy(out + before, window.slot + (from - window.slotStart), size_t(to - from));
  const size_t after = size_t(end - to);
  return before + size_t(to - from) + ReadFromFile(window, to, out + (to - at), after);
}

void Reserve(ByteWindow& window, size_t needed) {
  if (needed <= window.capacity) return;
  const size_t capacity = std::max(needed, window.capacity * 2);
  std::unique_ptr<uint8_t[]> data(new uint8_t[capacity]);
  if (window.size != 0) std::memcpy(data.get(), window.data.get(), window.size);
  window.data = std::move(data);
  window.capacity = capacity;
}

}  // namespace

void BeginWindow(ByteWindow& window, platform::File* file, int64_t fileLength) {
  window.file = file;
  window.fileLength = fileLength;
  window.start = 0;
  window.size = 0;
  window.slotStart = -1;
  window.slotSize = 0;
  window.bytesRead = 0;
}

size_t BytesAt(ByteWindow& window, int64_t at, size_t count, const uint8_t** bytes) {
  if (at < 0 || at >= window.fileLength) return 0;
  count = size_t(std::min<int64_t>(int64_t(count), window.fileLength - at));
  const int64_t end = at + int64_t(count);
  const int64_t windowEnd = window.start + int64_t(window.size);
  if (at >= window.start && end <= windowEnd) {
    *bytes = window.data.get() + (at - window.start);
    return count;
  }
  if (window.slotSize != 0 && at >= window.slotStart && end <= window.slotStart + int64_t(window.slotSize)) {
    *bytes = window.slot + (at - window.slotStart);
    return count;
  }
  const bool joins = at >= window.start && at <= windowEnd;
  if (!joins && count <= sizeof window.slot) {
    const size_t got = FillFromFile(window, at, window.slot, count);
    window.slotStart = at;
    window.slotSize = got;
    *bytes = window.slot;
    return got;
  }
  if (!joins) {
    window.start = at;
    window.size = 0;
  } else if (window.size > kCompactAt && at - window.start > int64_t(kKeptBehind)) {
    const size_t drop = size_t(at - window.start) - kKeptBehind;
    std::memmove(window.data.get(), window.data.get() + drop, window.size - drop);
    window.start += int64_t(drop);
    window.size -= drop;
  }
  const size_t offset = size_t(at - window.start);
  const size_t missing = size_t(end - (window.start + int64_t(window.size)));
  Reserve(window, window.size + missing);
  window.size += FillFromFile(window, window.start + int64_t(window.size), window.data.get() + window.size, missing);
  *bytes = window.data.get() + offset;
  return std::min(count, window.size > offset ? window.size - offset : 0);
}

bool CopyAt(ByteWindow& window, int64_t at, void* out, size_t count) {
  const uint8_t* bytes = nullptr;
  if (BytesAt(window, at, count, &bytes) != count) return false;
  std::memcpy(out, bytes, count);
  return true;
}

size_t FirstNonZero(const uint8_t* bytes, size_t count) {
  static const uint8_t kZeros[4096] = {};
  size_t i = 0;
  while (i + sizeof kZeros <= count && std::memcmp(bytes + i, kZeros, sizeof kZeros) == 0) i += sizeof kZeros;
  while (i < count && bytes[i] == 0) ++i;
  return i;
}

}  // namespace tonvert
