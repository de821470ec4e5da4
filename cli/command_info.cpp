// tonvert-cli info: what the dialog shows after a Load, one item a line.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/info_json.h"
#include "cli/job_messages.h"
#include "cli/message_lines.h"
#include "cli/standard_input_source.h"
#include "core/job_result.h"
#include "engine/damage_text.h"
#include "engine/error_text.h"
#include "engine/file_description.h"
#include "engine/identify.h"
#include "engine/text_encoding.h"

namespace tonvert::cli {
namespace {

const CommandText kInfoText = {
    "info",
    "FILE...",
    "Show what RealAudio files hold and the output options they offer.",
    "Shows what a RealAudio .ra or RealMedia .rm file holds: its full path, codec, length, stream format, title, "
    "author and copyright, and the output options it offers; the option that the dialog would select is marked "
    "with '*'. With --json, each file is one JSON object on a line of its own, for programs to read.",
    "tonvert-cli info song.rm\ntonvert-cli info --json *.rm\n",
};

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// A file that does not open is named with the system's reason; the other
// failures are the file's content, which the text says.
std::string FailureText(const std::string& name, const Identification& identified) {
  const ErrorCode code = identified.code;
  if (code != kErrOpenFile) return Printable(name) + ": " + ErrorMessage(code, identified.missingCodec);
  JobResult result;
  result.outcome = JobOutcome::Failed;
  result.code = code;
  result.side = FailedSide::Source;
  result.systemError = identified.systemError;
  return FailureMessage(result, JobEnds{Printable(name), "", "", ""});
}

int ReportFailure(const std::string& name, const Identification& identified) {
  std::fprintf(stderr, "tonvert-cli: %s\n", FailureText(name, identified).c_str());
  return 1;
}

void PrintDescription(const std::string& file, const std::string& name, const StreamInfo& info,
                      const SourceDamage& damage) {
  const FileInfoTexts texts = DescribeFile(info);
  PrintLine(stdout, "Name: " + name);
  PrintLine(stdout, "Codec: " + SourceTextToUtf8(texts.codecWithName));
  if (!texts.duration.empty()) PrintLine(stdout, "Duration: " + texts.duration);
  PrintLine(stdout, "File length: " + texts.fileLength);
  PrintLine(stdout, "Info: " + texts.info);
  PrintLine(stdout, "Title: " + SourceTextToUtf8(texts.title));
  PrintLine(stdout, "Author: " + SourceTextToUtf8(texts.author));
  PrintLine(stdout, "(C): " + SourceTextToUtf8(texts.copyright));
  // The comment has no field in the dialog; it travels into the WAV file all the same.
  if (!texts.comment.empty()) PrintLine(stdout, "Comment: " + SourceTextToUtf8(texts.comment));
  PrintLine(stdout, "Options:");
  const OptionList options = BuildOptionList(info);
  for (size_t i = 0; i < options.entries.size(); ++i) {
    std::printf("%s%zu %s\n", static_cast<int>(i) == options.selected ? "* " : "  ", i, options.entries[i].c_str());
  }
  const std::string warning = FoundDamageWarning(Printable(IsStandardInput(file) ? name : file), damage, info);
  if (!warning.empty()) std::printf("%s\n", warning.c_str());
}

// One source: described as text, or as one JSON line; 1 when it could not be
// read or its codec has no module.
int Info(const std::string& file, bool json) {
  std::string path;
  if (IsStandardInput(file)) {
    if (!StandardInputPath(path)) return 1;
  } else {
    path = FullPath(file);
  }
  const std::string name = IsStandardInput(file) ? kStandardInputName : path;
  StreamInfo info;
  SourceDamage damage;
  // A file whose codec has no module is still described, then refused as convert refuses it.
  const Identification identified = IdentifySourceFile(path.c_str(), info, &damage);
  const bool described = identified || identified.code == kErrNoCodec;
  if (json) {
    const std::string error = identified ? "" : FailureText(name, identified);
    const std::string record = described ? InfoJson(name, info, damage, error) : InfoErrorJson(name, error);
    std::printf("%s\n", record.c_str());
    return identified ? 0 : 1;
  }
  if (!described) return ReportFailure(name, identified);
  PrintDescription(file, name, info, damage);
  std::fflush(stdout);  // the refusal follows the description, also when both go to one pipe
  return identified ? 0 : ReportFailure(name, identified);
}

struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;
};

// Every source is described, whatever the others gave; 1 when one failed.
int InfoAll(const InfoOptions& options) {
  int status = 0;
  for (const std::string& file : options.files) {
    if (Info(file, options.json) != 0) status = 1;
  }
  return status;
}

}  // namespace

void AddInfoCommand(Program& program) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App& command = AddCommand(program, kInfoText, [options](const Command&) { return InfoAll(*options); });
  command.add_flag("--json", options->json,
                   "One JSON object a source, one a line, with the fields shown (for a catalogue).");
  command.add_option("FILE", options->files, "The .ra or .rm files ('-': standard input, a pipe too).")
      ->required()
      ->check(NotEmpty());
}

}  // namespace tonvert::cli
