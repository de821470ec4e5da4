// tonvert-cli info: what the dialog shows after a Load, one item a line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "core/conversion_state.h"
#include "engine/error_text.h"
#include "engine/file_description.h"
#include "engine/identify.h"
#include "engine/text_encoding.h"

namespace tonvert::cli {
namespace {

const char kInfoUsage[] =
    "usage: tonvert-cli info FILE\n"
    "\n"
    "Shows what a RealAudio .ra or RealMedia .rm file holds: its full path, codec,\n"
    "length, stream format, title, author and copyright, and the output options it\n"
    "offers; the option that the dialog would select is marked with '*'.\n";

std::string FullPath(const char* path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? std::string(path) : absolute.lexically_normal().string();
}

}  // namespace

int RunInfoCommand(int argc, char** argv) {
  if (argc == 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
    std::fputs(kInfoUsage, stdout);
    return 0;
  }
  if (argc != 1 || argv[0][0] == '-') {
    std::fputs(kInfoUsage, stderr);
    return 2;
  }
  const std::string path = FullPath(argv[0]);
  StreamInfo info;
  // A file whose codec has no module is still described, then refused as convert refuses it.
  const bool identified = IdentifySourceFile(path.c_str(), info);
  const ErrorCode code = State().lastError;
  if (!identified && code != kErrNoCodec) {
    std::fprintf(stderr, "%s\n", ErrorMessage(code).c_str());
    return 1;
  }
  const FileInfoTexts texts = DescribeFile(info);
  std::printf("Name: %s\n", path.c_str());
  std::printf("Codec: %s\n", SourceTextToUtf8(texts.codecWithName).c_str());
  if (!texts.duration.empty()) std::printf("Duration: %s\n", texts.duration.c_str());
  std::printf("File length: %s\n", texts.fileLength.c_str());
  std::printf("Info: %s\n", texts.info.c_str());
  std::printf("Title: %s\n", SourceTextToUtf8(texts.title).c_str());
  std::printf("Author: %s\n", SourceTextToUtf8(texts.author).c_str());
  std::printf("(C): %s\n", SourceTextToUtf8(texts.copyright).c_str());
  std::printf("Options:\n");
  const OptionList options = BuildOptionList(info);
  for (size_t i = 0; i < options.entries.size(); ++i) {
    std::printf("%s%zu %s\n", static_cast<int>(i) == options.selected ? "* " : "  ", i, options.entries[i].c_str());
  }
  std::fflush(stdout);  // the refusal follows the description, also when both go to one pipe
  if (!identified) std::fprintf(stderr, "%s\n", ErrorMessage(code).c_str());
  return identified ? 0 : 1;
}

}  // namespace tonvert::cli
