// The dialog program's arguments: --help and --version end it before any
// window, as GNU programs do; a file argument is loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/command_line.h"

namespace {

// Feeds ReadCommandLine a table of argument lists, with two temporary files in the place of
// standard output and standard error. After each call both streams are read back as text and
// compared with the row's expected beginnings, and the returned request with its exit flag, status
// and file. ReadBack rewinds before it reads, so it has to come after all writing and before
// fclose.
std::string ReadBack(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  // An int keeps EOF apart from a byte of 0xFF; the cast to char comes only after that test.
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(CommandLineTest, OptionsPrintAndEndTheProgramAFileIsLoaded) {
  struct Case {
    // Includes the program's name at index 0, as argv does.
    std::vector<std::string> args;
    bool exit;
    int status;
    const char* file;
    const char* outStart;  // what standard output begins with
    const char* errStart;  // what standard error begins with
  } const cases[] = {
      {{"tonvert"}, false, 0, "", "", ""},
      {{"tonvert", "song.ra"}, false, 0, "song.ra", "", ""},
      {{"tonvert", "-"}, false, 0, "-", "", ""},
      {{"tonvert", "--", "--help"}, false, 0, "--help", "", ""},
      {{"tonvert", "--help"}, true, 0, "", "Usage: tonvert [FILE]\n", ""},
      {{"tonvert", "song.ra", "--help"}, true, 0, "", "Usage: tonvert [FILE]\n", ""},
      {{"tonvert", "--version"}, true, 0, "", "tonvert " TONVERT_VERSION "\n", ""},
      {{"tonvert", "--hlep"}, true, 2, "", "", "tonvert: unrecognized option '--hlep'\n"},
      {{"tonvert", "-h"}, true, 2, "", "", "tonvert: unrecognized option '-h'\n"},
      {{"tonvert", "a.ra", "b.ra"}, true, 2, "", "", "tonvert: extra operand 'b.ra'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    const StartupRequest request = ReadCommandLine(c.args, out, err);
    const std::string outText = ReadBack(out);
    const std::string errText = ReadBack(err);
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(request.exit, c.exit);
    EXPECT_EQ(request.exitStatus, c.status);
    EXPECT_EQ(request.file, c.file);
    EXPECT_EQ(outText.rfind(c.outStart, 0), 0u) << outText;
    EXPECT_EQ(errText.rfind(c.errStart, 0), 0u) << errText;
    // An empty prefix matches any text, so the check above proves nothing for such a row; this one
    // demands that the stream stayed silent.
    if (*c.outStart == '\0') {
      EXPECT_EQ(outText, "");
    }
    if (*c.errStart == '\0') {
      EXPECT_EQ(errText, "");
    } else {
      EXPECT_NE(errText.find("Try 'tonvert --help'"), std::string::npos);  // the hint follows the line
    }
  }
}

}  // namespace
