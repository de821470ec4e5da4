/*
 * Turns a parsed StreamInfo into display texts, a playing time and the list of output options that
 * suit the stream. BuildOptionList notes the index at which each optional entry lands, and
 * OffersMode answers from those indexes alone, so entries and indexes have to change together.
 */
#include "engine/file_description.h"

#include <cstdio>

#include "engine/codec_names.h"

namespace tonvert {
namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Text beyond 159 characters is cut off. The arguments reach snprintf as they are, so each must
  // have the type its conversion names.
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

FileInfoTexts DescribeFile(const StreamInfo& info) {
  FileInfoTexts texts;
  texts.codec = info.codecName;
  // The shift divides by 1024 and rounds down: a file of 1023 bytes shows 0 KBytes.
  texts.fileLength = Format("%lld KBytes", static_cast<long long>(info.fileBytes >> 10));
  texts.info = Format(" %d bps, %d Hz, %d bits/sample, ", static_cast<int>(info.bitRate),
                      static_cast<int>(info.sampleRate), static_cast<int>(info.bitsPerSample));
  texts.info += info.channels == 1 ? " Mono " : " Stereo ";
  texts.title = info.title;
  texts.author = info.author;
  texts.copyright = info.copyright;
  texts.comment = info.comment;
  texts.codecWithName = CodecWithReadableName(info.codecName);
  const uint64_t ms = StreamDurationMilliseconds(info);
  if (ms != 0) {
    // 141070 ms gives "2:21.070". Minutes are not carried into hours, so a full hour reads
    // "60:00.000".
    texts.duration =
        Format("%llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 60000),
               static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
  }
  return texts;
}

uint64_t StreamDurationMilliseconds(const StreamInfo& info) {
  if (info.bytesPerMinute == 0) return 0;
  // The product is formed in 64 bits, since 32 bits would overflow above 71582 audio bytes. For
  // example, 1128560 bytes at 480000 per minute give 141070 ms.
  return uint64_t{info.audioBytes} * 60000 / info.bytesPerMinute;
}

OptionList BuildOptionList(const StreamInfo& info) {
  OptionList list;
  const int rate = info.sampleRate;
  const int bits = info.bitsPerSample;
  list.entries.push_back(Format(info.channels == 1 ? "Use original   : %d Hz, Mono, %d bits/sample"
                                                   : "Use original   : %d Hz, Stereo, %d bits/sample",
                                rate, bits));
  if (info.channels != 2) {
    list.entries.push_back(Format("Make stereo    : %d Hz, Stereo, %d bits/sample", rate, bits));
    list.makeStereoIndex = 1;
  }
  if (bits != 16 || rate != 44100 || info.channels != 2) {
    list.entries.push_back("Resample for CD: 44100 Hz, Stereo, 16 bits/sample");
    // Entry 0 is the original, so this entry is number 2 behind "Make stereo" and number 1 without
    // it.
    list.resampleIndex = list.makeStereoIndex == 1 ? 2 : 1;
  }
  // Resampling is preselected when offered; a stream already at 44100 Hz, stereo and 16 bits
  // leaves this at -1.
  list.selected = list.resampleIndex;
  return list;
}

bool OffersMode(const OptionList& list, OutputMode mode) {
  switch (mode) {
    case OutputMode::MakeStereo: return list.makeStereoIndex >= 0;
    case OutputMode::ResampleForCD: return list.resampleIndex >= 0;
    case OutputMode::UseOriginal: break;
  }
  return true;
}

}  // namespace tonvert
