#include "sinks/wav_writer.h"

#include <cstring>
#include <limits>

#include "platform/file.h"
#include "sinks/sink.h"

namespace tonvert {
namespace {

constexpr char kSoftwareName[] = "Converted by Tonvert";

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
  [[nodiscard]] ErrorCode WriteTo(platform::File* output) const { return WriteOutput(output, bytes, length); }
};

// A position or size that must go into a 32-bit field of the file: past
// them the WAV cannot hold its audio, which is said as such.
ErrorCode Fit32(int64_t value, uint32_t& field) {
  if (value < 0) return kErrWriteFile;
  if (value > std::numeric_limits<uint32_t>::max()) return kErrOutputTooLarge;
  field = static_cast<uint32_t>(value);
  return kNoError;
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
ErrorCode WriteInfoItems(platform::File* output, const StreamInfo& info) {
  FieldBuffer id;
  id.Id("INFO");
  ErrorCode code = id.WriteTo(output);
  if (code == kNoError) code = WriteInfoItem(output, "INAM", info.title);
  if (code == kNoError) code = WriteInfoItem(output, "IART", info.author);
  if (code == kNoError) code = WriteInfoItem(output, "ICOP", info.copyright);
  if (code == kNoError) code = WriteInfoItem(output, "ICMT", info.comment);
  if (code == kNoError) code = WriteInfoItem(output, "ISFT", kSoftwareName);
  return code;
}

ErrorCode CurrentPosition(platform::File* output, uint32_t& position) {
  return Fit32(platform::FilePosition(output), position);
}

ErrorCode PatchField(platform::File* output, uint32_t offset, uint32_t value) {
  FieldBuffer field;
  field.U32(value);
  if (const ErrorCode code = SeekOutput(output, offset)) return code;
  return field.WriteTo(output);
}

}  // namespace

ErrorCode WriteWavHeader(platform::File* output, const PcmFormat& format, uint32_t& dataSizeOffset) {
  FieldBuffer header;
  WriteFormatChunk(header, format, 0);
  header.Id("data");
  if (const ErrorCode code = header.WriteTo(output)) return code;
  if (const ErrorCode code = CurrentPosition(output, dataSizeOffset)) return code;
  FieldBuffer placeholder;
  placeholder.U32(0);
  return placeholder.WriteTo(output);
}

ErrorCode WriteStreamWavHeader(platform::File* output, const PcmFormat& format, const StreamInfo& info,
                               uint32_t& dataSizeOffset) {
  FieldBuffer header;
  WriteFormatChunk(header, format, kUnknownSize);
  header.Id("LIST");
  header.U32(4 + InfoItemBytes(info.title) + InfoItemBytes(info.author) + InfoItemBytes(info.copyright) +
             InfoItemBytes(info.comment) + InfoItemBytes(kSoftwareName));
  if (const ErrorCode code = header.WriteTo(output)) return code;
  if (const ErrorCode code = WriteInfoItems(output, info)) return code;
  FieldBuffer data;
  data.Id("data");
  data.U32(kUnknownSize);
  if (const ErrorCode code = data.WriteTo(output)) return code;
  uint32_t end = 0;
  if (const ErrorCode code = CurrentPosition(output, end)) return code;
  dataSizeOffset = end - 4;
  return kNoError;
}

ErrorCode WriteInfoList(platform::File* output, const StreamInfo& info, uint32_t& listSizeOffset) {
  FieldBuffer list;
  list.Id("LIST");
  if (const ErrorCode code = list.WriteTo(output)) return code;
  if (const ErrorCode code = CurrentPosition(output, listSizeOffset)) return code;
  FieldBuffer placeholder;
  placeholder.U32(listSizeOffset);  // until PatchWavSizes
  if (const ErrorCode code = placeholder.WriteTo(output)) return code;
  return WriteInfoItems(output, info);
}

ErrorCode WriteInfoItem(platform::File* output, const char (&id)[5], const char* text) {
  // The texts of StreamInfo hold at most 255 bytes before their zero byte.
  const uint32_t n = static_cast<uint32_t>(strnlen(text, kTextFieldSize - 1));
  if (n == 0) return kNoError;
  const uint32_t size = InfoItemBytes(text) - 8;  // counts its zero bytes and stays even
  FieldBuffer item;
  item.Id(id);
  item.U32(size);
  item.Bytes(text, n);
  item.Zeros(size - n);
  return item.WriteTo(output);
}

ErrorCode PatchWavSizes(platform::File* output, uint32_t dataSizeOffset, uint32_t listSizeOffset, uint32_t dataBytes) {
  const int64_t fileLength = platform::FileLength(output);
  uint32_t listSize = 0, riffSize = 0;
  if (const ErrorCode code = Fit32(fileLength - listSizeOffset - 4, listSize)) return code;
  if (const ErrorCode code = Fit32(fileLength - 8, riffSize)) return code;
  // The RIFF size last: a patch cut short never leaves sizes that look complete.
  if (const ErrorCode code = PatchField(output, dataSizeOffset, dataBytes)) return code;
  if (const ErrorCode code = PatchField(output, listSizeOffset, listSize)) return code;
  return PatchField(output, 4, riffSize);
}

WavFileSink::WavFileSink(platform::File* output, const PcmFormat& format, const StreamInfo& info)
    : output_(output), format_(format), info_(info), gathered_(output) {}

ErrorCode WavFileSink::Kept(ErrorCode code) {
  // Only a failure of the file itself is the destination's; a WAV too large
  // for its size fields is the stream's.
  if (code == kErrWriteFile) fileFailed_ = true;
  return code;
}

ErrorCode WavFileSink::Begin() {
  seekable_ = platform::FileIsRegular(output_);
  uint32_t dataSizeOffset = 0;
  const ErrorCode code = seekable_ ? WriteWavHeader(output_, format_, dataSizeOffset)
                                   : WriteStreamWavHeader(output_, format_, info_, dataSizeOffset);
  if (code == kNoError) dataSizeOffset_ = dataSizeOffset;
  return Kept(code);
}

ErrorCode WavFileSink::Write(const uint8_t* pcm, uint32_t count) {
  if (const ErrorCode code = Kept(gathered_.Write(pcm, count))) return code;
  dataBytes_ += count;
  return kNoError;
}

ErrorCode WavFileSink::Flush() { return Kept(gathered_.Flush()); }

ErrorCode WavFileSink::Finish(StreamEnd end) {
  if (end == StreamEnd::Stopped) {
    // What a stopped stream keeps becomes a WAV file of its own, sized to
    // what reached it.
    if (!seekable_) return Flush();
    if (dataBytes_ > std::numeric_limits<uint32_t>::max()) return Kept(kErrWriteFile);
  }
  if (const ErrorCode code = Flush()) return code;
  if (dataBytes_ % 2 == 1) {
    const uint8_t pad = 0;
    if (const ErrorCode code = Kept(WriteOutput(output_, &pad, 1))) return code;
  }
  if (!seekable_) return kNoError;
  uint32_t listSizeOffset = 0;
  if (const ErrorCode code = Kept(WriteInfoList(output_, info_, listSizeOffset))) return code;
  return Kept(PatchWavSizes(output_, dataSizeOffset_, listSizeOffset, static_cast<uint32_t>(dataBytes_)));
}

}  // namespace tonvert
