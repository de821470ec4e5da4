#include "sinks/wav_writer.h"

#include <cstring>
#include <limits>

#include "core/error_code.h"
#include "platform/file.h"
#include "sinks/sink.h"

namespace tonvert {
namespace {

constexpr char kSoftwareName[] = "Converted by Tonvert";

// The PCM gathered before a write: few system calls and page-cache round
// trips per second of audio.
constexpr uint32_t kWriteBlockBytes = 256 * 1024;

// Little-endian fields gathered in a small buffer, written with one call.
struct FieldBuffer {
  uint8_t bytes[8 + kTextFieldSize + 2];
  uint32_t length = 0;

  void Id(const char* id) {
    std::memcpy(bytes + length, id, 4);
    length += 4;
  }
  void U16(uint32_t value) {
    bytes[length++] = static_cast<uint8_t>(value);
    bytes[length++] = static_cast<uint8_t>(value >> 8);
  }
  void U32(uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void Bytes(const void* data, uint32_t count) {
    std::memcpy(bytes + length, data, count);
    length += count;
  }
  void Zeros(uint32_t count) {
    std::memset(bytes + length, 0, count);
    length += count;
  }
  void WriteTo(platform::File* output) const { WriteOutput(output, bytes, length); }
};

// A position or size that must go into a 32-bit field of the file: past
// them the WAV cannot hold its audio, which is said as such.
uint32_t Fit32(int64_t value) {
  if (value < 0) RaiseError(kErrWriteFile);
  if (value > std::numeric_limits<uint32_t>::max()) RaiseError(kErrOutputTooLarge);
  return static_cast<uint32_t>(value);
}

// The RIFF and data sizes of a WAV written to a pipe, which cannot be
// patched: readers take the data as running to the end of the stream.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

void WriteFormatChunk(FieldBuffer& header, const PcmFormat& format, uint32_t riffSize) {
  header.Id("RIFF");
  header.U32(riffSize);
  header.Id("WAVE");
  header.Id("fmt ");
  header.U32(16);
  header.U16(format.wFormatTag);
  header.U16(format.nChannels);
  header.U32(format.nSamplesPerSec);
  header.U32(format.nAvgBytesPerSec);
  header.U16(format.nBlockAlign);
  header.U16(format.wBitsPerSample);
}

// The bytes an INFO item of `text` takes, its id and size included; 0 for
// an empty text, which gets no item.
uint32_t InfoItemBytes(const char* text) {
  const uint32_t n = static_cast<uint32_t>(strnlen(text, kTextFieldSize - 1));
  if (n == 0) return 0;
  return 8 + n + 1 + ((n + 1) % 2);
}

// "INFO" and the items, as the LIST's size counts them.
void WriteInfoItems(platform::File* output, const StreamInfo& info) {
  FieldBuffer id;
  id.Id("INFO");
  id.WriteTo(output);
  WriteInfoItem(output, "INAM", info.title);
  WriteInfoItem(output, "IART", info.author);
  WriteInfoItem(output, "ICOP", info.copyright);
  WriteInfoItem(output, "ICMT", info.comment);
  WriteInfoItem(output, "ISFT", kSoftwareName);
}

uint32_t CurrentPosition(platform::File* output) { return Fit32(platform::FilePosition(output)); }

void PatchField(platform::File* output, uint32_t offset, uint32_t value) {
  FieldBuffer field;
  field.U32(value);
  SeekOutput(output, offset);
  field.WriteTo(output);
}

}  // namespace

uint32_t WriteWavHeader(platform::File* output, const PcmFormat& format) {
  FieldBuffer header;
  WriteFormatChunk(header, format, 0);
  header.Id("data");
  header.WriteTo(output);
  const uint32_t dataSizeOffset = CurrentPosition(output);
  FieldBuffer placeholder;
  placeholder.U32(0);
  placeholder.WriteTo(output);
  return dataSizeOffset;
}

uint32_t WriteStreamWavHeader(platform::File* output, const PcmFormat& format, const StreamInfo& info) {
  FieldBuffer header;
  WriteFormatChunk(header, format, kUnknownSize);
  header.Id("LIST");
  header.U32(4 + InfoItemBytes(info.title) + InfoItemBytes(info.author) + InfoItemBytes(info.copyright) +
             InfoItemBytes(info.comment) + InfoItemBytes(kSoftwareName));
  header.WriteTo(output);
  WriteInfoItems(output, info);
  FieldBuffer data;
  data.Id("data");
  data.U32(kUnknownSize);
  data.WriteTo(output);
  return CurrentPosition(output) - 4;
}

uint32_t WriteInfoList(platform::File* output, const StreamInfo& info) {
  FieldBuffer list;
  list.Id("LIST");
  list.WriteTo(output);
  const uint32_t listSizeOffset = CurrentPosition(output);
  FieldBuffer placeholder;
  placeholder.U32(listSizeOffset);  // until PatchWavSizes
  placeholder.WriteTo(output);
  WriteInfoItems(output, info);
  return listSizeOffset;
}

void WriteInfoItem(platform::File* output, const char (&id)[5], const char* text) {
  // The texts of StreamInfo hold at most 255 bytes before their zero byte.
  const uint32_t n = static_cast<uint32_t>(strnlen(text, kTextFieldSize - 1));
  if (n == 0) return;
  const uint32_t size = InfoItemBytes(text) - 8;  // counts its zero bytes and stays even
  FieldBuffer item;
  item.Id(id);
  item.U32(size);
  item.Bytes(text, n);
  item.Zeros(size - n);
  item.WriteTo(output);
}

void PatchWavSizes(platform::File* output, uint32_t dataSizeOffset, uint32_t listSizeOffset, uint32_t dataBytes) {
  const int64_t fileLength = platform::FileLength(output);
  const uint32_t listSize = Fit32(fileLength - listSizeOffset - 4);
  const uint32_t riffSize = Fit32(fileLength - 8);
  // The RIFF size last: a patch cut short never leaves sizes that look complete.
  PatchField(output, dataSizeOffset, dataBytes);
  PatchField(output, listSizeOffset, listSize);
  PatchField(output, 4, riffSize);
}

WavFileSink::WavFileSink(platform::File* output, const PcmFormat& format, const StreamInfo& info)
    : output_(output), format_(format), info_(info), pending_(new uint8_t[kWriteBlockBytes]) {}

void WavFileSink::Begin() {
  seekable_ = platform::FileIsRegular(output_);
  dataSizeOffset_ = seekable_ ? WriteWavHeader(output_, format_) : WriteStreamWavHeader(output_, format_, info_);
}

void WavFileSink::Write(const uint8_t* pcm, uint32_t count) {
  if (count > kWriteBlockBytes - pendingBytes_) Flush();
  if (count >= kWriteBlockBytes) {
    WriteOutput(output_, pcm, count);  // as large as a block already
  } else {
    std::memcpy(pending_.get() + pendingBytes_, pcm, count);
    pendingBytes_ += count;
  }
  dataBytes_ += count;
}

void WavFileSink::Flush() {
  if (pendingBytes_ == 0) return;
  // Emptied first: after a failure nothing of it is written again.
  const uint32_t count = pendingBytes_;
  pendingBytes_ = 0;
  WriteOutput(output_, pending_.get(), count);
}

void WavFileSink::Finish(StreamEnd end) {
  if (end == StreamEnd::Stopped) {
    // What a stopped stream keeps becomes a WAV file of its own, sized to
    // what reached it.
    if (!seekable_) {
      Flush();
      return;
    }
    if (dataBytes_ > std::numeric_limits<uint32_t>::max()) RaiseError(kErrWriteFile);
  }
  Flush();
  if (dataBytes_ % 2 == 1) {
    const uint8_t pad = 0;
    WriteOutput(output_, &pad, 1);
  }
  if (!seekable_) return;
  const uint32_t listSizeOffset = WriteInfoList(output_, info_);
  PatchWavSizes(output_, dataSizeOffset_, listSizeOffset, static_cast<uint32_t>(dataBytes_));
}

}  // namespace tonvert
