// mefa-pix-convert: output streams, per-file outcome and exit status.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "support/cli_run.h"
#include "support/bmp_builder.h"
#include "support/jpeg_builder.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "support/system_texts.h"
#include "convert/convert_picture.h"
#include "convert/failure_text.h"
#include "core/failures.h"
#include "core/paths.h"

namespace mefa {
namespace {

using test::SolidBmp;
using test::TempDir;

using test::CliRun;
using test::RunCli;

TEST(ConvertCli, ConvertsEveryFileAndExitsZero) {
  TempDir dir;
  const std::string first = dir.Write("a.bmp", SolidBmp(4, 4, 24, 0x102030));
  const std::string second = dir.Write("b.bmp", SolidBmp(8, 2, 32, 0x405060));
  const CliRun run = RunCli({first, second});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string expected_out =
      "The conversion of the image to an icon file is complete. \nThe file is saved in: " + dir.File("a.ico") +
      "\nThe conversion of the image to an icon file is complete. \nThe file is saved in: " + dir.File("b.ico") + "\n";
  EXPECT_EQ(run.out, expected_out);
}

TEST(ConvertCli, GoesOnAfterEachKindOfFailureAndExitsOne) {
  TempDir dir;
  const std::string broken = dir.Write("broken.bmp", {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const std::string unknown = dir.Write("notes.txt", {'h', 'i'});
  const std::string big = dir.Write("big.bmp", SolidBmp(300, 2, 24, 0));
  const std::string good = dir.Write("good.bmp", SolidBmp(2, 2, 24, 0));
  const CliRun run = RunCli({broken, unknown, big, dir.File("missing.bmp"), good});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "mefa-pix-convert: Bitmap image is not valid.\n"
            "mefa-pix-convert: Cannot open file \"" + dir.File("missing.bmp") + "\". " + test::FileNotFoundText() + ".\n");
  EXPECT_EQ(run.out, std::string(kUnsupportedTypeText) + "\n" + std::string(kRefusalText) + "\n" +
                         "The conversion of the image to an icon file is complete. \nThe file is saved in: " +
                         dir.File("good.ico") + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("good.ico")));
}

TEST(ConvertCli, MakesRelativePathsAbsolute) {
  TempDir dir;
  dir.Write("rel.bmp", SolidBmp(2, 2, 24, 0));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const CliRun run = RunCli({"rel.bmp"});
  std::filesystem::current_path(before);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("The file is saved in: " + dir.File("rel.ico")), std::string::npos) << run.out;
}

#ifndef _WIN32
// "x/../y" after a symbolic link x names y beside the link's target, not
// beside the link: the path must not be resolved by text.
TEST(ConvertCli, DotDotAfterALinkFollowsTheLink) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "work");
  std::filesystem::create_directory(dir.path() / "other");
  std::filesystem::create_directory_symlink(dir.path() / "other", dir.path() / "work" / "sym");
  dir.Write("pic.bmp", SolidBmp(2, 2, 24, 0));
  dir.Write("work/pic.bmp", SolidBmp(2, 2, 24, 0));
  const std::vector<std::uint8_t> precious{'k', 'e', 'e', 'p'};
  dir.Write("work/pic.ico", precious);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path() / "work");
  const CliRun run = RunCli({"sym/../pic.bmp"});
  std::filesystem::current_path(before);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::ReadFileBytes(dir.File("work/pic.ico")), precious);
  EXPECT_TRUE(std::filesystem::exists(dir.File("pic.ico")));
}
#endif

struct UsageCase {
  std::vector<std::string> arguments;
  int status;
  const char* out_contains;
  const char* err_contains;
};

// The window shows ErrorBoxText(FailureMessage(...)) in its box; the CLI
// prints the same words.
TEST(ConvertCli, NestedFailureReadsAsTheWindowShowsIt) {
  const Converter failing = [](const std::string&, const StatusSink&) -> ConversionResult {
    try {
      throw ReadFailure("inner words");
    } catch (...) {
      std::throw_with_nested(InvalidPicture("outer words"));
    }
  };
  const CliRun run = RunCli({"x.bmp"}, failing);
  EXPECT_EQ(run.status, 1);
  std::exception_ptr thrown;
  try {
    failing("x.bmp", {});
  } catch (...) {
    thrown = std::current_exception();
  }
  EXPECT_EQ(run.err, "mefa-pix-convert: " + ErrorBoxText(*FailureMessage(thrown)) + "\n");
  EXPECT_EQ(run.err, "mefa-pix-convert: inner words.\n");
}

#ifndef _WIN32
TEST(ConvertCli, HostileNamesDoNotBreakTheOutputLines) {
  TempDir dir;
  const std::string good = dir.Write("two\nlines\xff.bmp", SolidBmp(2, 2, 24, 0));
  const std::string missing = dir.File("-dash\r\nfake line.png");
  const CliRun run = RunCli({"--", good, missing});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(std::filesystem::exists(dir.File("two\nlines\xff.ico"))) << "the real name is used";
  EXPECT_EQ(run.out, "The conversion of the image to an icon file is complete. \nThe file is saved in: " +
                         EscapedPath(dir.File("two\nlines\xff.ico")) + "\n");
  EXPECT_EQ(run.err, "mefa-pix-convert: Cannot open file \"" + EscapedPath(missing) +
                         "\". " + test::FileNotFoundText() + ".\n");
  EXPECT_NE(run.err.find("-dash\\r\\nfake line.png"), std::string::npos) << run.err;
}
#endif

// Every form's status lines print each name escaped, the names a form
// makes from the picture's (NAME.cur, NAME.png in the theme) included, so
// none reaches the terminal raw.
TEST(ConvertCli, EveryFormPrintsTheNamesItMakesEscaped) {
#ifdef _WIN32
  const std::string name = "n\xe2\x80\xae" "b";  // U+202E; Windows names hold no stray bytes
#else
  const std::string name = "n\xe2\x80\xae" "b\xff";
#endif
  TempDir dir;
  // Named as UTF-8 on every platform.
  const std::string base = PathToUtf8(dir.path() / PathFromUtf8(name));
  const auto write = [&base](const std::string& extension, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(PathFromUtf8(base + extension), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write(".bmp", SolidBmp(32, 32, 24, 0x336699));
  write(".png", test::SolidRgbaPng(32, 32, 0x336699FF));
  write(".jpeg", test::MakeJpeg(32, 32, test::SolidSamples(32, 32, {0x33, 0x66, 0x99})));
  ASSERT_EQ(RunCli({base + ".bmp"}).status, 0);  // the icon that --extract and --list read
  const std::vector<std::vector<std::string>> forms = {
      {base + ".bmp"},
      {"--sizes", "16,32", base + ".png"},
      {"--sizes", "16,32", base + ".jpeg"},
      {"--sizes", "16,32", "--format", "cur", base + ".png"},
      {"--sizes", "16,32", "--format", "icns", base + ".png"},
      {"--sizes", "16,32", "-o", base + "-o.cur", base + ".png"},
      {"--hicolor", base + "-theme", base + ".png"},
      {"--favicon", base + "-site", base + ".png"},
      {"--extract", base + ".ico"},
      {"--list", base + ".ico"},
  };
  for (const std::vector<std::string>& arguments : forms) {
    std::string options;
    for (const std::string& argument : arguments) options += argument.starts_with(base) ? "" : argument + " ";
    SCOPED_TRACE(options + arguments.back().substr(base.size()));
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string printed = run.out + run.err;
    EXPECT_TRUE(std::all_of(printed.begin(), printed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << printed;
    EXPECT_NE(run.out.find(EscapedPath(name)), std::string::npos) << run.out;
  }
}

TEST(ConvertCli, OptionsAndUsageErrors) {
  const UsageCase cases[] = {
      {{"--help"}, 0, "Usage: mefa-pix-convert [-j N] [--sizes LIST [--upscale]] FILE...", ""},
      {{"--help"}, 0, "windows = 16,20,24,32,40,48,64,96,256", ""},
      {{"--help"}, 0, "windows-all = 16,20,24,30,32,36,40,48,60,64,72,80,96,", ""},
      {{"--version"}, 0, "mefa-pix-convert 1.0.0.0", ""},
      {{}, 2, "", "no picture given"},
      {{"--frobnicate", "a.bmp"}, 2, "", "unknown option '--frobnicate'"},
      {{"--"}, 2, "", "no picture given"},
      {{"--sizes"}, 2, "", "--sizes needs a list of sizes"},
      {{"--sizes", "16,300", "a.png"}, 2, "", "sizes above 256 (300) are for .icns files only; an .ico file holds at most 256"},
      {{"--sizes", "16,1025", "a.png"}, 2, "", "'16,1025' is not a list of sizes from 16 to 1024"},
      {{"--sizes=16,,32", "a.png"}, 2, "", "'16,,32' is not a list of sizes"},
      {{"--sizes", "wide", "a.png"}, 2, "", "'wide' is not a list of sizes"},
      {{"--upscale", "a.png"}, 2, "", "--upscale goes with --sizes"},
      {{"--list", "--sizes", "minimal", "a.ico"}, 2, "", "--list does not go with --sizes"},
      {{"--sizes", "mac", "-o", "a.ico", "a.png"}, 2, "", "sizes above 256 (512, 1024) are for .icns files only"},
      {{"--sizes", "512", "--format", "cur", "a.png"}, 2, "", "a .cur file holds at most 256"},
      {{"--sizes", "16,48", "-o", "a.ICNS", "a.png"}, 2, "", "an .icns file holds only the sizes 16, 32, 64, 128, 256, 512 and 1024, not 48"},
      {{"--sizes", "16", "-o", "a.png", "b.png"}, 2, "", "-o names an .ico, .cur or .icns file, not 'a.png'"},
      {{"--sizes", "16", "--format", "png", "a.png"}, 2, "", "'png' is not a form: ico, cur or icns"},
      {{"--sizes", "16", "--format", "cur", "-o", "a.cur", "a.png"}, 2, "", "--format does not go with -o"},
      {{"--format", "icns", "a.png"}, 2, "", "--format goes with --sizes"},
      {{"--sizes", "cursor", "--format", "cur", "--hotspot", "3", "a.png"}, 2, "", "'3' is not a hotspot: X,Y"},
      {{"--sizes", "cursor", "--format", "cur", "--hotspot", "-1,2", "a.png"}, 2, "", "'-1,2' is not a hotspot"},
      {{"--sizes", "16", "--hotspot", "3,2", "a.png"}, 2, "", "--hotspot goes with cursors (.cur)"},
      {{"--sizes", "16", "--pad", "41", "a.png"}, 2, "", "'41' is not a margin: a whole percent from 0 to 40"},
      {{"--sizes", "16", "--pad", "-5", "a.png"}, 2, "", "'-5' is not a margin"},
      {{"--sizes", "16", "--pad", "ten", "a.png"}, 2, "", "'ten' is not a margin"},
      {{"--sizes", "16", "--background", "#12345", "a.png"}, 2, "", "'#12345' is not a colour: #rrggbb, #rrggbbaa or a CSS colour name"},
      {{"--sizes", "16", "--background", "#gg0000", "a.png"}, 2, "", "'#gg0000' is not a colour"},
      {{"--sizes", "16", "--background", "bluish", "a.png"}, 2, "", "'bluish' is not a colour"},
      {{"--sizes", "16", "--background"}, 2, "", "--background needs a value"},
      {{"--pad", "10", "a.png"}, 2, "", "--trim, --pad and --background go with --sizes, --favicon, --hicolor, --iconset, --android, --ios or --msix"},
      {{"--favicon", "site", "a.png", "b.png"}, 2, "", "--favicon takes one source picture"},
      {{"--hicolor", "share", "--sizes", "16", "a.png"}, 2, "", "--hicolor chooses its own files"},
      {{"--favicon", "site", "--upscale", "a.png"}, 2, "", "--favicon makes every size"},
      {{"--favicon"}, 2, "", "--favicon needs a folder"},
  };
  for (const UsageCase& c : cases) {
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.out.find(c.out_contains), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err_contains), std::string::npos) << run.err;
  }
}

TEST(ConvertCli, DoubleDashLetsANameStartWithADash) {
  TempDir dir;
  dir.Write("-dash.bmp", SolidBmp(2, 2, 24, 0));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const CliRun run = RunCli({"--", "-dash.bmp"});
  std::filesystem::current_path(before);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("-dash.ico")));
}

// A console stream that takes or refuses each write, and keeps what it took.
struct FakeStream {
  bool full = false;
  int writes = 0;
  std::string text;
  ConsoleWriter Writer() {
    return [this](std::string_view written) -> ConsoleWrite {
      ++writes;
      if (full) return {false, "No space left on device"};
      text += written;
      return {};
    };
  }
};

TEST(ConvertCli, AFailedWriteToEitherStreamEndsWithOneLineAndExitOne) {
  TempDir dir;
  const std::string good = dir.Write("a.bmp", SolidBmp(2, 2, 24, 0));
  const std::string also_good = dir.Write("b.bmp", SolidBmp(2, 2, 24, 0));
  const std::string missing = dir.File("missing.bmp");
  const std::string write_error = "mefa-pix-convert: write error: No space left on device\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool out_full;
    bool err_full;
    int status;
    int out_writes;   // tries on standard output: none after the first failure
    std::string err;  // what standard error took
  };
  const Case cases[] = {
      {"status lines lost", {good, also_good}, true, false, 1, 1, write_error},
      {"help lost", {"--help"}, true, false, 1, 1, write_error},
      {"failure line lost, run already failed", {missing}, false, true, 1, 0, ""},
      {"usage error lost keeps its status", {"--frobnicate"}, false, true, 2, 0, ""},
      {"both lost", {good, missing}, true, true, 1, 1, ""},
      {"nothing lost", {good}, false, false, 0, 1, ""},
  };
  for (const Case& c : cases) {
    FakeStream out;
    out.full = c.out_full;
    FakeStream err;
    err.full = c.err_full;
    const int status = RunConvertCliOnConsole(c.arguments, out.Writer(), err.Writer());
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(out.writes, c.out_writes) << c.name;
    EXPECT_EQ(err.text, c.err) << c.name;
    // A full stream is tried once for the run's own text, once for the
    // write error's line when it is standard error.
    if (c.err_full) {
      EXPECT_EQ(err.writes, 2) << c.name;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("b.ico"))) << "the conversions go on";
}

#ifndef _WIN32
// The installed program, run as a script would run it.
TEST(ConvertCli, ProgramExitStatusReachesTheShell) {
  const char* program = MEFA_CLI_PATH;
  TempDir dir;
  const std::string good = dir.Write("ok.bmp", SolidBmp(2, 2, 24, 0));
  const std::string quiet = " >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(("'" + std::string(program) + "' '" + good + "'" + quiet).c_str())), 0);
  EXPECT_EQ(WEXITSTATUS(std::system(("'" + std::string(program) + "' '" + dir.File("x.bmp") + "'" + quiet).c_str())), 1);
  EXPECT_EQ(WEXITSTATUS(std::system(("'" + std::string(program) + "'" + quiet).c_str())), 2);
}

TEST(ConvertCli, ProgramOutputToAFullDeviceIsAWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string program = MEFA_CLI_PATH;
  TempDir dir;
  const std::string good = dir.Write("p.bmp", SolidBmp(2, 2, 24, 0));
  const std::string err_file = dir.File("err.txt");
  struct Case {
    const char* name;
    std::string redirections;
    std::string arguments;
    std::string err;
  };
  const Case cases[] = {
      {"status lines to a full disk", " >/dev/full 2>'" + err_file + "'", "'" + good + "'",
       "mefa-pix-convert: write error: No space left on device\n"},
      {"help to a full disk", " >/dev/full 2>'" + err_file + "'", "--help",
       "mefa-pix-convert: write error: No space left on device\n"},
      {"errors to a full disk", " >/dev/null 2>/dev/full", "'" + dir.File("missing.bmp") + "'", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(err_file);
    const int status = std::system(("'" + program + "' " + c.arguments + c.redirections).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.name;
    if (!c.err.empty()) {
      const std::vector<std::uint8_t> err = test::ReadFileBytes(err_file);
      EXPECT_EQ(std::string(err.begin(), err.end()), c.err) << c.name;
    }
  }
}
#endif

}  // namespace
}  // namespace mefa
