#include "cli/outcome_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

#include "core/source_damage.h"

namespace tonvert::cli {
namespace {

constexpr const char* kStatusNames[] = {"written", "damaged", "skipped", "failed", "stopped", "no_audio"};
static_assert(std::size(kStatusNames) == kOutcomeStatusCount);

// The length of the well-formed UTF-8 sequence at text[at] (1 for ASCII),
// or 0 when the byte there starts none.
size_t Utf8Length(const std::string& text, size_t at) {
  const auto byte = [&text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// A JSON string of the file system's bytes: UTF-8 as it is, control
// characters escaped, and each byte that is no part of a UTF-8 character as
// the lone surrogate U+DC80-U+DCFF (the "surrogateescape" form), so that the
// line stays valid JSON and the original bytes can be recovered.
void AppendString(std::string& out, const std::string& text) {
  out += '"';
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    const size_t length = Utf8Length(text, at);
    char escaped[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else if (length == 0) {
      std::snprintf(escaped, sizeof escaped, "\\udc%02x", byte);
      out += escaped;
    } else {
      out.append(text, at, length);
      at += length;
      continue;
    }
    ++at;
  }
  out += '"';
}

void AppendNumber(std::string& out, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  out += text;
}

// One value of the flat object: a string, a number or null.
struct Value {
  bool isNull = false;
  bool isString = false;
  std::string text;  // the string, or the number as written
};

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool Object(std::map<std::string, Value>& fields) {
    if (!Take('{')) return false;
    if (Take('}')) return AtEnd();
    do {
      std::string key;
      Value value;
      if (!String(key) || !Take(':') || !AnyValue(value)) return false;
      fields[key] = value;
    } while (Take(','));
    return Take('}') && AtEnd();
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool Take(char c) {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool AtEnd() {
    Blanks();
    return at_ == text_.size();
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c == '\\') {
        if (at_ >= text_.size()) return false;
        c = text_[at_++];
        if (c == 'u') {
          if (at_ + 4 > text_.size()) return false;
          const long code = std::strtol(text_.substr(at_, 4).c_str(), nullptr, 16);
          // Only the escapes FormatOutcomeRecord writes: a control
          // character, or a byte that was no part of a UTF-8 character.
          if (code >= 0xDC80 && code <= 0xDCFF) {
            c = static_cast<char>(code - 0xDC00);
          } else if (code < 0x20 || code == 0x7F) {
            c = static_cast<char>(code);
          } else {
            return false;
          }
          at_ += 4;
        } else if (c != '"' && c != '\\') {
          return false;
        }
      }
      out += c;
    }
    return Take('"');
  }
  bool AnyValue(Value& value) {
    Blanks();
    if (text_.compare(at_, 4, "null") == 0) {
      at_ += 4;
      value.isNull = true;
      return true;
    }
    if (at_ < text_.size() && text_[at_] == '"') {
      value.isString = true;
      return String(value.text);
    }
    const size_t start = at_;
    while (at_ < text_.size() && std::string("-+.eE0123456789").find(text_[at_]) != std::string::npos) ++at_;
    value.text = text_.substr(start, at_ - start);
    return at_ > start;
  }

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

const char* StatusName(OutcomeStatus status) { return kStatusNames[static_cast<int>(status)]; }

OutcomeRecord RecordOfJob(const JobResult& result, const std::string& source, const std::string& output) {
  OutcomeRecord record;
  record.source = source;
  record.output = output;
  switch (result.outcome) {
    case JobOutcome::Succeeded:
      switch (GradeOf(result.damage)) {
        case SourceGrade::NoAudio: record.status = OutcomeStatus::NoAudio; break;
        case SourceGrade::Damaged: record.status = OutcomeStatus::Damaged; break;
        default: record.status = OutcomeStatus::Written; break;
      }
      break;
    case JobOutcome::Stopped:
      record.status = OutcomeStatus::Stopped;
      break;
    default:
      record.status = OutcomeStatus::Failed;
      record.code = result.code;
      break;
  }
  if (record.status != OutcomeStatus::Failed && result.bytesPerSecond != 0) {
    record.seconds = static_cast<double>(result.dataBytes) / result.bytesPerSecond;
  }
  if (IsDamaged(result.damage)) {
    // Frames that the codec could not decode are lost whatever the announced length says.
    record.lostSeconds = std::max({0.0, result.damage.secondsAnnounced - result.damage.secondsConverted,
                                   result.damage.secondsLostInFrames});
    record.skippedBytes = result.damage.bytesSkipped;
  }
  return record;
}

void AddMessage(OutcomeRecord& record, const std::string& line) {
  if (line.empty()) return;
  record.message = record.message ? *record.message + "; " + line : line;
}

std::string FormatOutcomeRecord(const OutcomeRecord& record) {
  std::string out = "{\"source\":";
  AppendString(out, record.source);
  out += ",\"output\":";
  AppendString(out, record.output);
  out += ",\"status\":";
  AppendString(out, StatusName(record.status));
  out += ",\"code\":" + (record.code ? std::to_string(*record.code) : std::string("null"));
  out += ",\"message\":";
  if (record.message) {
    AppendString(out, *record.message);
  } else {
    out += "null";
  }
  out += ",\"seconds\":";
  AppendNumber(out, record.seconds);
  out += ",\"lost_seconds\":";
  AppendNumber(out, record.lostSeconds);
  out += ",\"skipped_bytes\":" + std::to_string(record.skippedBytes);
  out += ",\"elapsed\":";
  AppendNumber(out, record.elapsed);
  out += '}';
  return out;
}

bool ParseOutcomeRecord(const std::string& line, OutcomeRecord& record) {
  std::map<std::string, Value> fields;
  if (!Reader(line).Object(fields)) return false;
  const auto string = [&fields](const char* key, std::string& out) {
    const auto found = fields.find(key);
    if (found == fields.end() || !found->second.isString) return false;
    out = found->second.text;
    return true;
  };
  const auto number = [&fields](const char* key, double& out) {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second.isString || found->second.isNull) return false;
    char* end = nullptr;
    out = std::strtod(found->second.text.c_str(), &end);
    return end != nullptr && *end == '\0';
  };
  OutcomeRecord read;
  std::string status;
  if (!string("source", read.source) || !string("output", read.output) || !string("status", status) ||
      !number("seconds", read.seconds) || !number("lost_seconds", read.lostSeconds) ||
      !number("elapsed", read.elapsed)) {
    return false;
  }
  const auto* name = std::find_if(std::begin(kStatusNames), std::end(kStatusNames),
                                  [&status](const char* known) { return status == known; });
  if (name == std::end(kStatusNames)) return false;
  read.status = static_cast<OutcomeStatus>(name - std::begin(kStatusNames));
  const auto skipped = fields.find("skipped_bytes");
  if (skipped == fields.end() || skipped->second.isString || skipped->second.isNull) return false;
  char* end = nullptr;
  read.skippedBytes = std::strtoull(skipped->second.text.c_str(), &end, 10);
  if (*end != '\0') return false;
  const auto code = fields.find("code");
  if (code == fields.end() || code->second.isString) return false;
  double codeNumber = 0;
  if (!code->second.isNull) {
    if (!number("code", codeNumber)) return false;
    read.code = static_cast<int>(codeNumber);
  }
  const auto message = fields.find("message");
  if (message == fields.end() || !(message->second.isNull || message->second.isString)) return false;
  if (!message->second.isNull) read.message = message->second.text;
  record = read;
  return true;
}

}  // namespace tonvert::cli
