#pragma once
// The outcome of one file's job as a record: what a batch's child job tells
// the batch when it ends (one JSON object on one line), so that the batch
// never reads the child's words. The fields are those of a report line:
// source, output, status, code, message, seconds, lost_seconds,
// skipped_bytes, elapsed; and source_base64, output_base64 with the exact
// bytes of a path that is not UTF-8 (its text has U+FFFD for those bytes).

#include <cstdint>
#include <optional>
#include <string>

#include "core/job_result.h"

namespace tonvert::cli {

// NoAudio: the job ended but its source gave no audio at all (a header
// without packets, or packets none of which decoded).
enum class OutcomeStatus { Written, Damaged, Skipped, Failed, Stopped, NoAudio };
constexpr int kOutcomeStatusCount = 6;

struct OutcomeRecord {
  std::string source{};
  std::string output{};  // the WAV path
  OutcomeStatus status = OutcomeStatus::Failed;
  std::optional<int> code{};             // the ErrorCode of a failure; none otherwise
  std::optional<std::string> message{};  // what the user is told, without the program's and the source's prefix
  double seconds = 0;                    // audio written
  double lostSeconds = 0;                // announced audio that a damaged source did not give
  uint64_t skippedBytes = 0;             // source bytes passed over to reach good packets
  double elapsed = 0;                    // wall seconds of the job
};

const char* StatusName(OutcomeStatus status);

// The record of a job that ran to its end (not one refused before it started).
OutcomeRecord RecordOfJob(const JobResult& result, const std::string& source, const std::string& output);

// Appends `line` to the record's message, "; " between two lines.
void AddMessage(OutcomeRecord& record, const std::string& line);

// One JSON object, no line end.
std::string FormatOutcomeRecord(const OutcomeRecord& record);

// Reads what FormatOutcomeRecord wrote; false for anything else.
bool ParseOutcomeRecord(const std::string& line, OutcomeRecord& record);

}  // namespace tonvert::cli
