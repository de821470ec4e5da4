/*
 * Turns the numbers and fixed-size text fields of a StreamInfo into display strings, and decides
 * which output options suit that source. Format writes the numeric texts, FileText the decoded
 * ones. Nothing is kept between calls, so the texts and the option list can be built in either
 * order.
 */
#include "ui/file_info_text.h"

#include <cstdio>

#include "engine/text_encoding.h"

namespace tonvert {
namespace {

// Cuts the result at 159 characters plus the zero byte. The arguments pass through C varargs, so
// their types must match the conversions; the callers cast for that.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Texts of a StreamInfo end at their zero byte or at the end of the field.
std::string FileText(const char (&field)[kTextFieldSize]) {
  // A completely filled field has no zero byte, so the scan is bounded by the field size.
  std::size_t length = 0;
  while (length < sizeof field && field[length] != '\0') ++length;
  return Windows1252ToUtf8(std::string_view(field, length));
}

}  // namespace

FileInfoTexts FormatFileInfo(const StreamInfo& info) {
  FileInfoTexts texts;
  texts.codec = FileText(info.codecName);
  // The shift rounds down: 2047 bytes show as 1 KBytes.
  texts.fileLength = Format("%d KBytes", static_cast<int>(info.dataSize >> 10));
  texts.info = Format(" %d bps, %d Hz, %d bits/sample, ", static_cast<int>(info.bitRate), int{info.sampleRate},
                      int{info.bitsPerSample});
  texts.info += info.channels == 1 ? " Mono " : " Stereo ";
  texts.title = FileText(info.title);
  texts.author = FileText(info.author);
  texts.copyright = FileText(info.copyright);
  return texts;
}

OptionList BuildOptionList(const StreamInfo& info) {
  OptionList list;
  const int rate = info.sampleRate;
  const int bits = info.bitsPerSample;
  list.entries.push_back(info.channels == 1 ? Format("Use original   : %d Hz, Mono, %d bits/sample", rate, bits)
                                            : Format("Use original   : %d Hz, Stereo, %d bits/sample", rate, bits));
  if (info.channels != 2) {
    list.entries.push_back(Format("Make stereo    : %d Hz, Stereo, %d bits/sample", rate, bits));
    list.makeStereoIndex = 1;
  }
  if (bits != 16 || rate != 44100 || info.channels != 2) {
    list.entries.push_back("Resample for CD: 44100 Hz, Stereo, 16 bits/sample");
    // The index depends on what was added before: a mono source has "Make stereo" at 1 and this
    // entry at 2, a 22050 Hz stereo source has this entry at 1.
    list.resampleIndex = list.makeStereoIndex == 1 ? 2 : 1;
  }
  // Stays -1 for a source that is already 44100 Hz, 16 bits and stereo.
  list.selectedIndex = list.resampleIndex;
  return list;
}

OptionList InitialOptionList() {
  OptionList list;
  list.entries = {"Use original qualilty", "Make stereo", "Resample for CD"};
  list.makeStereoIndex = 1;
  list.resampleIndex = 2;
  list.selectedIndex = 0;
  return list;
}

}  // namespace tonvert
