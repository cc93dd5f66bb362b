// The program as a whole: where its window goes, when it refuses to start,
// that closing its window ends it with exit code 0, and that it converts
// the pictures it is started with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;
#endif

#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "window/application.h"
#include "window/placement.h"
#include "../../window/tests/look_alike_names.h"

namespace mefa::window {
namespace {

TEST(Placement, CentresTheOuterFrameInTheAvailableArea) {
  struct Case {
    const char* name;
    QRect available;
    QSize outer;
    QPoint expected;
  };
  const Case cases[] = {
      {"panel at the bottom", {0, 0, 1920, 1040}, {313, 201}, {803, 419}},
      {"odd remainder rounds down", {0, 0, 800, 600}, {297, 162}, {251, 219}},
      {"panel on the left", {48, 0, 1872, 1080}, {313, 201}, {827, 439}},
      {"panel at the top", {0, 32, 1280, 992}, {313, 201}, {483, 427}},
      {"exactly the area", {0, 0, 313, 201}, {313, 201}, {0, 0}},
      {"wider than the area", {0, 0, 200, 600}, {313, 201}, {0, 199}},
      {"larger than an offset area", {48, 32, 200, 100}, {313, 201}, {48, 32}},
  };
  for (const Case& c : cases) EXPECT_EQ(CentredTopLeft(c.available, c.outer), c.expected) << c.name;
}

TEST(MissingDisplay, NeedsADisplayOrAChosenPlatform) {
  const auto with = [](std::set<std::string> set_names) {
    return MissingDisplayMessage([set_names](const char* name) { return set_names.count(name) > 0; });
  };
  const auto message = with({});
  ASSERT_TRUE(message.has_value());
  EXPECT_NE(message->find("no display found"), std::string::npos);
  EXPECT_NE(message->find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
  EXPECT_FALSE(with({"DISPLAY"}).has_value());
  EXPECT_FALSE(with({"WAYLAND_DISPLAY"}).has_value());
  EXPECT_FALSE(with({"QT_QPA_PLATFORM"}).has_value());
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { program_ = QString::fromLocal8Bit(MEFA_PIX_PROGRAM); }

  // Runs the program to its end; false when it had to be killed.
  bool Run(const QProcessEnvironment& environment, const QStringList& arguments = {}) {
    process_.setProcessEnvironment(environment);
    process_.start(program_, arguments);
    if (!process_.waitForStarted(10000)) return false;
    if (process_.waitForFinished(30000)) return true;
    process_.kill();
    process_.waitForFinished();
    return false;
  }

  static QProcessEnvironment OffscreenClosingAfterShown() {
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QString::fromLatin1(kExitAfterShownVariable), QStringLiteral("1"));
    return environment;
  }

  static QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QString::fromLatin1(name));
    return environment;
  }

  QString program_;
  QProcess process_;
};

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
  ASSERT_TRUE(Run(OffscreenClosingAfterShown())) << "the window was never shown and closed";
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 0);
}

TEST_F(ProgramTest, PicturesNamedAtStartAreConvertedBeforeTheWindowCloses) {
  const mefa::test::TempDir folder;
  folder.Write("notes.txt", {'h', 'i'});
  folder.Write("cat.png", mefa::test::SolidRgbaPng(24, 24, 0x336699FF));
  // Relative names, from the folder the program starts in; a file of the
  // wrong type first, which must not stop the picture after it.
  process_.setWorkingDirectory(QString::fromStdString(folder.path().string()));
  ASSERT_TRUE(Run(OffscreenClosingAfterShown(), {QStringLiteral("notes.txt"), QStringLiteral("cat.png")}))
      << "the window was never shown and closed";
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 0);
  const std::string ico = folder.File("cat.ico");
  ASSERT_TRUE(std::filesystem::exists(ico));
  EXPECT_GT(std::filesystem::file_size(ico), 22u);
  EXPECT_FALSE(std::filesystem::exists(folder.File("notes.ico")));
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndExitsWithOne) {
  ASSERT_TRUE(Run(WithoutDisplay()));
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 1);
  const QString error_output = QString::fromLocal8Bit(process_.readAllStandardError());
  EXPECT_EQ(error_output,
            QStringLiteral("mefa-pix: no display found; start it from a desktop session "
                           "(or set QT_QPA_PLATFORM=offscreen to run without one)\n"));
}

#ifndef _WIN32
// The program run with argv as raw bytes (a QProcess would pass them
// through Qt strings), offscreen, closing after it is shown.
struct RawRun {
  bool finished = false;
  int exit_code = -1;
  std::string out;
  std::string err;
};

RawRun RunWithRawArguments(const std::vector<std::string>& arguments, const std::string& folder,
                           bool with_display = true) {
  const mefa::test::TempDir streams;
  const std::string out_file = streams.File("out");
  const std::string err_file = streams.File("err");
  std::vector<std::string> strings{MEFA_PIX_PROGRAM};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : strings) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=") || text.starts_with("QT_QPA_PLATFORM=")) continue;
    variables.push_back(text);
  }
  if (with_display) {
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    variables.push_back(std::string(kExitAfterShownVariable) + "=1");
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  RawRun run;
  if (spawned != 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.finished = WIFEXITED(status);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto text_of = [](const std::string& file) {
    const std::vector<std::uint8_t> bytes = mefa::test::ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
  };
  run.out = text_of(out_file);
  run.err = text_of(err_file);
  return run;
}

// Standard error less the notes Qt itself prints about the environment.
std::string WithoutQtNotices(const std::string& text) {
  std::string kept;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    const std::string line = text.substr(start, end - start);
    if (!line.starts_with("QStandardPaths: ")) kept += line;
    start = end;
  }
  return kept;
}

TEST(ProgramArguments, ANamedPictureIsTheFileOfItsExactBytes) {
  const mefa::test::TempDir folder;
  for (const mefa::window::test::LookAlike& c : mefa::window::test::MakeLookAlikes(folder)) {
    const RawRun run = RunWithRawArguments({c.named}, folder.path().string());
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder.File(c.right_icon))) << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder.File(c.wrong_icon))) << c.name;
  }
}

TEST(ProgramArguments, QtNeverSeesTheArgumentsAndOnlyOurOptionsCount) {
  const std::string usage_hint = "Try 'mefa-pix --help' for more information.\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool with_display;
    int exit_code;
    std::string out_starts;
    std::string err;
    std::vector<std::string> converted;
  };
  const Case cases[] = {
      {"a Qt option is a usage error and converts nothing", {"-qwindowtitle", "a.png", "b.png"}, true, 2, "",
       "mefa-pix: unknown option '-qwindowtitle'\n" + usage_hint, {}},
      {"no plugin path from a file name", {"-platformpluginpath", "plugins", "a.png"}, true, 2, "",
       "mefa-pix: unknown option '-platformpluginpath'\n" + usage_hint, {}},
      {"after --, a name that starts with -", {"--", "-qwindowtitle.png", "b.png"}, true, 0, "", "",
       {"-qwindowtitle.ico", "b.ico"}},
      {"help without a display", {"--help"}, false, 0, "Usage: mefa-pix [--] [FILE...]\n", "", {}},
      {"version without a display", {"--version"}, false, 0, "mefa-pix 1.0.0.0\n", "", {}},
      {"sizes before the pictures make sets", {"--sizes=favicon", "a.png", "b.png"}, true, 0, "", "",
       {"a.ico", "b.ico"}},
      {"sizes that are no list", {"--sizes", "15,32", "a.png"}, true, 2, "",
       "mefa-pix: '15,32' is not a list of sizes from 16 to 256 nor windows, windows-all, minimal or favicon\n" + usage_hint, {}},
      {"sizes without a list", {"a.png", "--sizes"}, true, 2, "", "mefa-pix: --sizes needs a list of sizes\n" + usage_hint,
       {}},
      {"sizes no .ico holds", {"--sizes", "300", "a.png"}, true, 2, "",
       "mefa-pix: sizes above 256 (300) are for .icns files only; an .ico file holds at most 256\n" + usage_hint, {}},
      {"the mac preset", {"--sizes=mac", "a.png"}, true, 2, "",
       "mefa-pix: sizes above 256 (512, 1024) are for .icns files only; an .ico file holds at most 256\n" + usage_hint,
       {}},
  };
  for (const Case& c : cases) {
    const mefa::test::TempDir folder;
    for (const char* name : {"a.png", "b.png", "-qwindowtitle.png"}) {
      folder.Write(name, mefa::test::SolidRgbaPng(4, 4, 0x336699FF));
    }
    std::filesystem::create_directory(folder.path() / "plugins");
    const RawRun run = RunWithRawArguments(c.arguments, folder.path().string(), c.with_display);
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_TRUE(run.out.starts_with(c.out_starts)) << c.name << ": " << run.out;
    EXPECT_EQ(WithoutQtNotices(run.err), c.err) << c.name;
    for (const char* icon : {"a.ico", "b.ico", "-qwindowtitle.ico"}) {
      const bool expected = std::find(c.converted.begin(), c.converted.end(), icon) != c.converted.end();
      EXPECT_EQ(std::filesystem::exists(folder.File(icon)), expected) << c.name << ": " << icon;
    }
  }
}
#endif

}  // namespace
}  // namespace mefa::window
