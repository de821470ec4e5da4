/*
 * Turns a job's result into a record, the record into one line of JSON, and that line back into a
 * record. Writing and reading share one table of status names, whose positions are the enum's
 * values. Reading takes two steps: a small parser collects the flat object's fields in a map, then
 * each known field is looked up and checked for its kind. The reader accepts little more than the
 * writer produces, so a change to the fields or escapes on one side needs the same change on the
 * other.
 */
#include "cli/outcome_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

#include "cli/json_text.h"
#include "core/source_damage.h"
#include "engine/base64.h"

namespace tonvert::cli {
namespace {

// In the order of OutcomeStatus, since a status is cast to an index here and back. The assertion
// below catches a missing name but not two that are swapped.
constexpr const char* kStatusNames[] = {"written", "damaged", "skipped", "failed", "stopped", "no_audio"};
static_assert(std::size(kStatusNames) == kOutcomeStatusCount);

// Three decimals, so times are rounded to the millisecond: 1.23456 is written as 1.235.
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

// A cursor over one line: at_ moves forward only and never passes the end of the text. After a
// false return it may stand in the middle of a value, so a failed read is given up, not resumed.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  // Text after the closing brace makes the read fail, and a key given twice keeps its last value.
  // An empty object passes here; the caller then misses its fields.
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
  // Skips blanks even when the character does not match, which lets callers try one character
  // after another.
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
          // Only the escapes FormatOutcomeRecord writes: a control character.
          if (code >= 0x20 && code != 0x7F) return false;
          // Four digits such as 001b become the single byte 0x1B, which undoes what
          // AppendJsonString wrote for it.
          c = static_cast<char>(code);
          at_ += 4;
        } else if (c != '"' && c != '\\') {
          return false;
        }
      }
      out += c;
    }
    // The loop stopped at a quote or at the end of the text, so this fails for a string that was
    // never closed.
    return Take('"');
  }
  bool AnyValue(Value& value) {
    Blanks();
    // At the very end of the text compare finds no match, and the value is then refused below as
    // empty.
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
    // Only the kind of character is checked here, so "1-2" gets through; the conversions in
    // ParseOutcomeRecord refuse it by what they leave unread.
    value.text = text_.substr(start, at_ - start);
    return at_ > start;
  }

  // A reference, so the line must outlive the reader.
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
      // A job can succeed and still have had a bad source, so the grade of the damage picks among
      // three statuses.
      switch (GradeOf(result.damage)) {
        case SourceGrade::NoAudio: record.status = OutcomeStatus::NoAudio; break;
        case SourceGrade::Damaged: record.status = OutcomeStatus::Damaged; break;
        default: record.status = OutcomeStatus::Written; break;
      }
      break;
    case JobOutcome::Stopped: record.status = OutcomeStatus::Stopped; break;
    default:
      record.status = OutcomeStatus::Failed;
      record.code = result.code;
      break;
  }
  // Zero bytes per second would divide by zero, so seconds then stays 0, as it does for a failed
  // job. A stopped job still reports what it wrote: 352800 bytes at 176400 per second are 2
  // seconds.
  if (record.status != OutcomeStatus::Failed && result.bytesPerSecond != 0) {
    record.seconds = static_cast<double>(result.dataBytes) / result.bytesPerSecond;
  }
  if (IsDamaged(result.damage)) {
    // Frames that the codec could not decode are lost whatever the announced length says.
    record.lostSeconds = std::max(
        {0.0, result.damage.secondsAnnounced - result.damage.secondsConverted, result.damage.secondsLostInFrames});
    record.skippedBytes = result.damage.bytesSkipped;
  }
  return record;
}

void AddMessage(OutcomeRecord& record, const std::string& line) {
  if (line.empty()) return;
  record.message = record.message ? *record.message + "; " + line : line;
}

std::string FormatOutcomeRecord(const OutcomeRecord& record) {
  std::string out = "{";
  AppendJsonPath(out, "source", record.source);
  out += ',';
  AppendJsonPath(out, "output", record.output);
  out += ",\"status\":";
  AppendJsonString(out, StatusName(record.status));
  // The key is written even without a code, as null, because the reader insists on finding it.
  out += ",\"code\":" + (record.code ? std::to_string(*record.code) : std::string("null"));
  out += ",\"message\":";
  if (record.message) {
    AppendJsonString(out, *record.message);  // for reading: a byte that is no UTF-8 stays U+FFFD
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
    // The whole text must be used up: "1.5" ends at the terminator, while "1-2" stops at the minus
    // sign and is refused.
    char* end = nullptr;
    out = std::strtod(found->second.text.c_str(), &end);
    return end != nullptr && *end == '\0';
  };
  // A path's exact bytes, where its text could not hold them.
  const auto exactPath = [&fields](const std::string& key, std::string& path) {
    // No such field means that the text already holds the exact bytes, so its absence is a
    // success.
    const auto found = fields.find(key + "_base64");
    if (found == fields.end()) return true;
    return found->second.isString && Base64Decode(found->second.text, path);
  };
  // Filled aside, so that a line refused halfway leaves the caller's record as it was.
  OutcomeRecord read;
  std::string status;
  // Each path's text is read before its base64 field, which overwrites it; the other order would
  // bring the replacement characters back.
  if (!string("source", read.source) || !string("output", read.output) || !exactPath("source", read.source) ||
      !exactPath("output", read.output) || !string("status", status) || !number("seconds", read.seconds) ||
      !number("lost_seconds", read.lostSeconds) || !number("elapsed", read.elapsed)) {
    return false;
  }
  const auto* name = std::find_if(std::begin(kStatusNames), std::end(kStatusNames),
                                  [&status](const char* known) { return status == known; });
  if (name == std::end(kStatusNames)) return false;
  // The position found is the status: "skipped" stands at index 2, which is
  // OutcomeStatus::Skipped.
  read.status = static_cast<OutcomeStatus>(name - std::begin(kStatusNames));
  const auto skipped = fields.find("skipped_bytes");
  if (skipped == fields.end() || skipped->second.isString || skipped->second.isNull) return false;
  char* end = nullptr;
  // Read as an integer, since a double cannot hold every count above 2^53. "1.5" stops at the
  // point and is refused.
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
  // A null leaves the message unset, which is distinct from an empty one.
  if (!message->second.isNull) read.message = message->second.text;
  record = read;
  return true;
}

}  // namespace tonvert::cli
