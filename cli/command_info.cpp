// tonvert-cli info: what the dialog shows after a Load, one item a line.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/commands.h"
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
    "FILE",
    "Show what a RealAudio file holds and the output options it offers.",
    "Shows what a RealAudio .ra or RealMedia .rm file holds: its full path, codec, length, stream format, title, "
    "author and copyright, and the output options it offers; the option that the dialog would select is marked "
    "with '*'.",
    "tonvert-cli info song.rm\n",
};

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// A file that does not open is named with the system's reason; the other
// failures are the file's content, which the text says.
int ReportFailure(const std::string& name, const Identification& identified) {
  const ErrorCode code = identified.code;
  if (code == kErrOpenFile) {
    JobResult result;
    result.outcome = JobOutcome::Failed;
    result.code = code;
    result.side = FailedSide::Source;
    result.systemError = identified.systemError;
    std::fprintf(stderr, "tonvert-cli: %s\n", FailureMessage(result, JobEnds{Printable(name), "", "", ""}).c_str());
  } else {
    std::fprintf(stderr, "tonvert-cli: %s: %s\n", Printable(name).c_str(),
                 ErrorMessage(code, identified.missingCodec).c_str());
  }
  return 1;
}

int Info(const std::string& file) {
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
  if (!identified && identified.code != kErrNoCodec) return ReportFailure(name, identified);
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
  std::fflush(stdout);  // the refusal follows the description, also when both go to one pipe
  return identified ? 0 : ReportFailure(name, identified);
}

}  // namespace

void AddInfoCommand(Program& program) {
  auto file = std::make_shared<std::string>();
  CLI::App& command = AddCommand(program, kInfoText, [file](const Command&) { return Info(*file); });
  command.add_option("FILE", *file, "The .ra or .rm file ('-': standard input, a pipe too).")
      ->required()
      ->check(NotEmpty());
}

}  // namespace tonvert::cli
