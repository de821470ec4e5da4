/*
 * Serves file bytes by position from memory and goes to the file only for what is not held.
 * BytesAt tries the contiguous window first, then the two slots; a miss refills a slot, extends
 * the window or restarts it. All these misses go through FillFromFile, which reuses slot bytes
 * instead of reading them again. BeginWindow has to come first, since it sets the file and the
 * length that requests are clipped to.
 */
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
  // A read may deliver less than asked, so this goes on until the range is full, nothing arrives
  // or a read fails.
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

// Fills [at, at + count) of out from the file, taking the bytes that the
// held hold from them instead; returns how many arrived in order.
size_t FillFromFile(ByteWindow& window, int64_t at, uint8_t* out, size_t count) {
  // With a slot holding [110, 142), a request for [100, 150) reads 100 to 110 from the file,
  // copies 110 to 142 from the slot and reads 142 to 150.
  const int64_t end = at + int64_t(count);
  int64_t p = at;
  while (p < end) {
    const ByteWindow::Slot* holding = nullptr;
    int64_t nextHeld = end;
    for (const ByteWindow::Slot& slot : window.held) {
      if (slot.size == 0) continue;
      const int64_t slotEnd = slot.start + int64_t(slot.size);
      if (slot.start <= p && p < slotEnd) holding = &slot;
      if (slot.start > p) nextHeld = std::min(nextHeld, slot.start);
    }
    if (holding != nullptr) {
      const int64_t to = std::min(end, holding->start + int64_t(holding->size));
      std::memcpy(out + (p - at), holding->bytes + (p - holding->start), size_t(to - p));
      p = to;
      continue;
    }
    const size_t wanted = size_t(nextHeld - p);
    const size_t got = ReadFromFile(window, p, out + (p - at), wanted);
    p += int64_t(got);
    // Stopping at a short read keeps the returned count free of holes.
    if (got < wanted) break;
  }
  return size_t(p - at);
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
  // Size 0 marks a slot as empty; otherwise bytes of the previous file could be served for this
  // one. The window's buffer and capacity stay for reuse.
  for (ByteWindow::Slot& slot : window.held) slot = ByteWindow::Slot{};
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
  for (ByteWindow::Slot& slot : window.held) {
    if (slot.size != 0 && at >= slot.start && end <= slot.start + int64_t(slot.size)) {
      *bytes = slot.bytes + (at - slot.start);
      return count;
    }
  }
  // A position equal to windowEnd joins too, as its bytes follow without a gap.
  const bool joins = at >= window.start && at <= windowEnd;
  if (!joins && count <= sizeof window.held[0].bytes) {
    // Filled apart from the slots, because FillFromFile may copy from the very slot about to be
    // replaced.
    ByteWindow::Slot fresh;
    fresh.start = at;
    fresh.size = FillFromFile(window, at, fresh.bytes, count);
    ByteWindow::Slot& slot = window.held[window.nextSlot];
    window.nextSlot = 1 - window.nextSlot;
    slot = fresh;
    *bytes = slot.bytes;
    return slot.size;
  }
  if (!joins) {
    window.start = at;
    window.size = 0;
  } else if (window.size > kCompactAt && at - window.start > int64_t(kKeptBehind)) {
    // With start 0 and at 9 MiB, drop is 8 MiB: start moves to 8 MiB and the 1 MiB before at
    // stays.
    const size_t drop = size_t(at - window.start) - kKeptBehind;
    std::memmove(window.data.get(), window.data.get() + drop, window.size - drop);
    window.start += int64_t(drop);
    window.size -= drop;
  }
  const size_t offset = size_t(at - window.start);
  // Above zero here: a request ending inside the window has returned already, and compaction does
  // not move the window's end.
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

// Compares whole 4096-byte blocks with zeros, then goes byte by byte. If the first nonzero byte is
// at 5000, one block is skipped and 904 single steps follow.
size_t FirstNonZero(const uint8_t* bytes, size_t count) {
  static const uint8_t kZeros[4096] = {};
  size_t i = 0;
  while (i + sizeof kZeros <= count && std::memcmp(bytes + i, kZeros, sizeof kZeros) == 0) i += sizeof kZeros;
  while (i < count && bytes[i] == 0) ++i;
  return i;
}

}  // namespace tonvert
