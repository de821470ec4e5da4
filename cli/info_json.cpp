/*
 * Builds the JSON text of one source by appending to a single string, either in full or as a path
 * with an error. The path goes in first, without a comma before it; the field helpers after it
 * each begin with their own comma, so their order can change but none of them can open the object.
 * Texts taken from the source are turned into UTF-8 before they are quoted. A value that is not
 * known is written as null, so its key is still there for the reader.
 */
#include "cli/info_json.h"

#include <cstdio>
#include <vector>

#include "cli/json_text.h"
#include "engine/codec_names.h"
#include "engine/damage_text.h"
#include "engine/file_description.h"
#include "engine/text_encoding.h"

namespace tonvert::cli {
namespace {

// Indexed by the number of the grade that GradeOf returns, so the order must follow that enum.
constexpr const char* kGradeNames[] = {"no_audio", "damaged", "header_fault", "whole"};

// The key is written as it stands, without escaping, so it must be plain text; only the value goes
// through the JSON quoting.
void AppendField(std::string& out, const char* key, const std::string& text) {
  out += ",\"" + std::string(key) + "\":";
  AppendJsonString(out, text);
}

void AppendNumberField(std::string& out, const char* key, long long value) {
  out += ",\"" + std::string(key) + "\":" + std::to_string(value);
}

// Unlike the field helpers it writes no comma: the caller puts one between two forms.
void AppendForm(std::string& out, const char* mode, int rate, int channels, int bits, bool isDefault) {
  out += "{\"mode\":\"" + std::string(mode) + "\",\"sample_rate\":" + std::to_string(rate) +
         ",\"channels\":" + std::to_string(channels) + ",\"bits\":" + std::to_string(bits) +
         ",\"default\":" + (isDefault ? "true" : "false") + "}";
}

// The forms of the option list, in its order; the default is the entry the
// dialog selects.
void AppendForms(std::string& out, const StreamInfo& info) {
  const OptionList options = BuildOptionList(info);
  out += ",\"forms\":[";
  // Entry 0 of the option list is the source's own format, present for every source.
  AppendForm(out, "original", info.sampleRate, info.channels, info.bitsPerSample, options.selected == 0);
  // A negative index means that the list does not offer this form, which is then left out.
  if (options.makeStereoIndex >= 0) {
    out += ',';
    AppendForm(out, "stereo", info.sampleRate, 2, info.bitsPerSample, options.selected == options.makeStereoIndex);
  }
  if (options.resampleIndex >= 0) {
    out += ',';
    AppendForm(out, "cd", 44100, 2, 16, options.selected == options.resampleIndex);
  }
  out += ']';
}

// The grade and the text info prints after the options, without its leading
// name; null when the source is whole.
void AppendDamage(std::string& out, const StreamInfo& info, const SourceDamage& damage) {
  out += ",\"damage\":{\"grade\":\"" + std::string(kGradeNames[static_cast<int>(GradeOf(damage))]) + "\",\"text\":";
  const std::string warning = FoundDamageWarning("", damage, info);
  // Two characters or fewer are at most the separator, with no warning behind it.
  if (warning.size() > 2) {
    AppendJsonString(out, warning.substr(2));  // past the ": " that follows the empty name
  } else {
    out += "null";
  }
  out += '}';
}

}  // namespace

std::string InfoJson(const std::string& source, const StreamInfo& info, const SourceDamage& damage,
                     const std::string& error) {
  std::string out = "{";
  AppendJsonPath(out, "source", source);
  AppendField(out, "codec", SourceTextToUtf8(info.codecName));
  // Looked up by the name as the stream holds it, not by the UTF-8 text written above.
  const CodecName* name = FindCodecName(info.codecName);
  out += ",\"codec_name\":";
  if (name != nullptr) {
    AppendJsonString(out, name->readable);
  } else {
    out += "null";
  }
  AppendNumberField(out, "sample_rate", info.sampleRate);
  AppendNumberField(out, "channels", info.channels);
  AppendNumberField(out, "bits", info.bitsPerSample);
  const uint64_t ms = StreamDurationMilliseconds(info);
  out += ",\"duration_seconds\":";
  if (ms != 0) {
    char seconds[32];
    // Milliseconds become seconds with three decimals: 1500 gives 1.500.
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(ms) / 1000);
    out += seconds;
  } else {
    out += "null";  // the stream does not tell
  }
  AppendNumberField(out, "file_bytes", info.fileBytes);
  AppendNumberField(out, "bit_rate", info.bitRate);
  AppendField(out, "title", SourceTextToUtf8(info.title));
  AppendField(out, "author", SourceTextToUtf8(info.author));
  AppendField(out, "copyright", SourceTextToUtf8(info.copyright));
  AppendField(out, "comment", SourceTextToUtf8(info.comment));
  out += ",\"header_faults\":[";
  const std::vector<std::string> faults = HeaderFaultTexts(damage);
  for (size_t i = 0; i < faults.size(); ++i) {
    if (i != 0) out += ',';
    AppendJsonString(out, faults[i]);
  }
  out += ']';
  AppendDamage(out, info, damage);
  AppendForms(out, info);
  // Added last and only when there is one, so a reader can take the key's presence as the sign of
  // a failure.
  if (!error.empty()) AppendField(out, "error", error);
  out += '}';
  return out;
}

std::string InfoErrorJson(const std::string& source, const std::string& error) {
  std::string out = "{";
  AppendJsonPath(out, "source", source);
  AppendField(out, "error", error);
  out += '}';
  return out;
}

}  // namespace tonvert::cli
