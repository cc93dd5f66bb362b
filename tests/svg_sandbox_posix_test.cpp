// The drawing program apart from the programs: what it holds, how long it
// may run, that it dies with them, the folder its hrefs resolve in, its
// sandbox, and batches of drawings under -j giving what -j 1 gives.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convert/icon_from_sources.h"
#include "core/failures.h"
#include "formats/svg_module/svg_sandbox.h"
#include "formats/svg_module_loader.h"
#include "formats/svg_renderer.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

// Converts small drawings written to a temporary folder and checks both the icons and the
// processes that draw them. Conversions run either inside the test process, through the fixture's
// Convert and Failure, or in the built command-line program, through RunCli. Meanwhile the tests
// walk /proc to find the process that is drawing, then inspect, stop or orphan it. Two tests swap
// in a probe module whose error message reports what the sandbox allowed. The module path is
// process-wide state: the fixture sets it before a test and resets it afterwards, then checks that
// no drawing is still running.
extern char** environ;

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;
using Clock = std::chrono::steady_clock;

#if defined(MEFA_SVG_MODULE_PATH) && defined(MEFA_CLI_PATH)
// Both paths must be configured; otherwise the fixture skips its tests.
constexpr bool kHaveModule = true;
constexpr const char* kModulePath = MEFA_SVG_MODULE_PATH;
constexpr const char* kCliPath = MEFA_CLI_PATH;
#else
constexpr bool kHaveModule = false;
constexpr const char* kModulePath = "";
constexpr const char* kCliPath = "";
#endif
#ifdef MEFA_SVG_PROBE_MODULE_PATH
constexpr const char* kProbePath = MEFA_SVG_PROBE_MODULE_PATH;
#else
constexpr const char* kProbePath = "";
#endif

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// With no attributes, size zero and this flag, the call creates no ruleset but returns the
// Landlock ABI version, which is positive; a kernel without Landlock gives -1.
bool HaveLandlock() { return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1u) > 0; }

// A drawing that costs about `rects` x 6 ms of processor time at 256.
std::string CostlySvg(int rects) {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256">)"
                    R"x(<filter id="f"><feGaussianBlur stdDeviation="30"/></filter>)x";
  // The x delimiter is needed because url(#f)" contains the two characters that would end a plain
  // raw string.
  for (int i = 0; i < rects; ++i) svg += R"x(<rect width="256" height="256" fill="#408040" fill-opacity="0.5" filter="url(#f)"/>)x";
  return svg + "</svg>";
}

// Ends inside the open href attribute, which ImageSvg fills and closes. Without aspect ratio the
// picture is stretched over the whole square, so the middle pixel shows whether it was loaded.
const std::string kImageHead =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="16" height="16">)"
    R"(<image width="16" height="16" preserveAspectRatio="none" xlink:href=")";
std::string ImageSvg(const std::string& href) { return kImageHead + href + R"("/></svg>)"; }

// The processes `parent` started that still run (or are not yet reaped).
std::vector<pid_t> Children(pid_t parent) {
  std::vector<pid_t> children;
  // The kernel lists children under the thread that started them, so the lists of all the parent's
  // threads have to be joined. If the parent is already gone, the folder fails to open and the
  // result is empty.
  const std::filesystem::path tasks = "/proc/" + std::to_string(parent) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child; list >> child;) children.push_back(child);
  }
  return children;
}

// Those and theirs, with their depth below `parent`.
std::vector<std::pair<pid_t, int>> Descendants(pid_t parent, int depth = 1) {
  // Parents come before their own children, and depth 1 means a direct child of the first caller's
  // process. The walk is a snapshot: processes may start or end while it runs.
  std::vector<std::pair<pid_t, int>> all;
  for (const pid_t child : Children(parent)) {
    all.emplace_back(child, depth);
    for (const auto& below : Descendants(child, depth + 1)) all.push_back(below);
  }
  return all;
}

// Gives an empty string when the link cannot be read, for instance because the process has ended.
std::string LinkTarget(const std::string& link) {
  std::error_code error;
  return std::filesystem::read_symlink(link, error).string();
}

// Goes by the executable's file. A fork keeps that link, so processes forked from the drawing
// program match as well, and callers need the depth to tell them apart.
bool IsDrawingProgram(pid_t pid) {
  return LinkTarget("/proc/" + std::to_string(pid) + "/exe").ends_with("/mefa-pix-svg-draw");
}

// The process a drawing runs in, once it has drawn for a while: a leaf
// below `parent` that is not the drawing program waiting for work (a
// process forked from it, or a copy of the program that never exec'd); or
// 0 after `seconds`.
pid_t AwaitDrawing(pid_t parent, double seconds) {
  const auto start = Clock::now();
  std::map<pid_t, Clock::time_point> seen;
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    for (const auto& [pid, depth] : Descendants(parent)) {
      // emplace leaves an existing entry alone, so this is the time of the first sighting. A
      // process first seen at 0 ms is passed over at 150 ms and returned at about 205 ms, which
      // filters out short-lived helpers.
      const auto first = seen.emplace(pid, Clock::now()).first->second;
      if (Children(pid).empty() && (depth > 1 || !IsDrawingProgram(pid)) &&
          Clock::now() - first > std::chrono::milliseconds(200)) {
        return pid;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

// What runs below this process apart from the idle drawing program.
std::vector<pid_t> LeftRunning() {
  std::vector<pid_t> left;
  for (const auto& [pid, depth] : Descendants(getpid())) {
    // An idle drawing program may stay as a direct child between conversions; its own children, or
    // a direct child running something else, count as left over.
    if (depth > 1 || !IsDrawingProgram(pid)) left.push_back(pid);
  }
  return left;
}

// A status of -1 means that the program could not be started.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as empty text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything until both pipes close.
void ReadPipes(int out, int err, CliRun& run) {
  pollfd ends[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  while (ends[0].fd >= 0 || ends[1].fd >= 0) {
    if (poll(ends, 2, -1) < 0 && errno != EINTR) return;
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || !ends[i].revents) continue;
      char buffer[4096];
      const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
      if (got > 0) texts[i]->append(buffer, static_cast<std::size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR)) ends[i].fd = -1;
    }
  }
}

// Where the program's output goes: files, or pipes as a terminal or a
// script's $(...) would be.
enum class Streams { kFiles, kPipes };

// The built program with `arguments`.
CliRun RunCli(const std::vector<std::string>& arguments, const TempDir& dir, Streams streams = Streams::kFiles) {
  std::vector<std::string> words{kCliPath};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = dir.File("cli.out"), err = dir.File("cli.err");
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (streams == Streams::kPipes && pipe2(out_pipe, O_CLOEXEC) == 0 && pipe2(err_pipe, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t child = 0;
  CliRun run;
  const bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  for (const int end : {out_pipe[1], err_pipe[1]}) {
    if (end >= 0) close(end);
  }
  if (streams == Streams::kPipes) ReadPipes(out_pipe[0], err_pipe[0], run);
  for (const int end : {out_pipe[0], err_pipe[0]}) {
    if (end >= 0) close(end);
  }
  if (started) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (streams == Streams::kFiles) {
    run.out = ReadText(out);
    run.err = ReadText(err);
  }
  return run;
}

// The colour in the middle of the 16 x 16 entry of an icon, as ARGB.
std::uint32_t Middle(const std::string& icon) {
  const std::map<int, Picture> entries = test::IconEntries(test::ReadFileBytes(icon));
  // Pixels take four bytes, so x = 8 begins at byte 32 of row 8. The bytes are blue, green, red,
  // alpha: 00 ff 00 ff becomes 0xff00ff00. A missing 16 entry makes at() throw.
  const std::uint8_t* p = entries.at(16).Row(8).data() + 4 * 8;
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

// Alpha comes first here, whereas the PNG builder takes it last: the green written as 0x00ff00ff
// is read back as 0xff00ff00.
constexpr std::uint32_t kGreen = 0xff00ff00, kNothing = 0;

// Points the loader at the built module for the length of a test and owns the folder for its
// files. Tests that start a conversion thread must join it before they return, since TearDown
// looks for leftover processes.
class SvgApart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kHaveModule) GTEST_SKIP() << "built without librsvg";
    OverrideSvgModulePath(kModulePath);
  }
  void TearDown() override {
    OverrideSvgModulePath(std::nullopt);
    EXPECT_TRUE(LeftRunning().empty()) << "a drawing is left running";
  }

  ConversionResult Convert(const std::string& svg_path, const std::vector<int>& sizes = {16}) {
    return ConvertSourcesToIcon({svg_path}, dir_.File("out.ico"), {sizes, false}, [](const std::string&) {});
  }

  // The message a conversion fails with, or "converted".
  std::string Failure(const std::string& svg_path) {
    // Failures of other types are not caught here, so they fail the test instead of passing for a
    // message.
    try {
      Convert(svg_path);
      return "converted";
    } catch (const InvalidPicture& failure) {
      return failure.Message();
    }
  }

  TempDir dir_;
};

// What a process holds open, one "number -> target" line each.
std::vector<std::string> OpenFiles(pid_t pid) {
  std::vector<std::string> held;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    // The number stands first so that std::stoi can read the descriptor from the line.
    held.push_back(fd.path().filename().string() + " -> " + LinkTarget(fd.path().string()));
  }
  return held;
}

// Returns 0 for a process that has ended, as the iterator is then already at its end.
int Threads(pid_t pid) {
  std::error_code error;
  const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  return static_cast<int>(std::distance(tasks, std::filesystem::directory_iterator()));
}

TEST_F(SvgApart, DrawingProcessesHoldNoneOfTheProgramsOtherDescriptors) {
  // What another job would have open at the time: a file and a pipe.
  const std::string other_file = dir_.Write("other-job.png", test::SolidRgbaPng(4, 4, 0xff0000ff));
  // Close-on-exec does not act on a plain fork, so a drawing process forked from this one without
  // exec would still hold these unless it closed them.
  const int file = open(other_file.c_str(), O_RDONLY | O_CLOEXEC);
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  // Both ends of a pipe show the same "pipe:[number]" target, so one name covers the two.
  const std::string pipe_name = LinkTarget("/proc/self/fd/" + std::to_string(pipe_ends[1]));
  const std::string svg = dir_.Write("slow.svg", Text(CostlySvg(150)));
  // Runs in a thread so that the test can watch. At about 6 ms each, 150 rectangles take some 900
  // ms, well beyond the 200 ms AwaitDrawing asks for.
  std::thread job([&] { EXPECT_EQ(Convert(svg, {256}), ConversionResult::kConverted); });
  const pid_t drawing = AwaitDrawing(getpid(), 10);
  std::map<pid_t, std::vector<std::string>> held;
  std::map<pid_t, int> threads;
  for (const auto& [pid, depth] : Descendants(getpid())) {
    held[pid] = OpenFiles(pid);
    threads[pid] = Threads(pid);
  }
  // Joined before the assertions below: a fatal one returns at once, and destroying a thread that
  // is still joinable ends the whole test program.
  job.join();
  close(file);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  ASSERT_NE(drawing, 0) << "no drawing process seen";
  // An unreadable descriptor list comes back empty and would let the checks below pass without
  // testing anything.
  ASSERT_FALSE(held[drawing].empty());
  for (const auto& [pid, lines] : held) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::to_string(pid) + ": " + line);
      EXPECT_EQ(line.find(other_file), std::string::npos);
      EXPECT_EQ(line.find(pipe_name), std::string::npos);
      // The drawing's own: standard streams, its area, its folder.
      if (pid == drawing) {
        // Descriptors 0 to 2 are the standard streams, which leaves 3 and 4 for the area and the
        // folder.
        EXPECT_LE(std::stoi(line), 4);
      }
    }
    // The drawing program forks its drawing processes: one thread only.
    if (pid != drawing) {
      // Forking copies the calling thread alone, so a lock held by another thread would stay
      // locked in the child.
      EXPECT_EQ(threads[pid], 1) << pid;
    }
  }
}

TEST_F(SvgApart, WaitingForAProcessorDoesNotCountAgainstTheTimeLimit) {
  // Stopped for longer than the limit, the drawing uses no processor time
  // meanwhile, as when other jobs hold every processor.
  const std::string svg = dir_.Write("slow.svg", Text(CostlySvg(150)));
  std::thread job([&] { EXPECT_EQ(Convert(svg, {256}), ConversionResult::kConverted); });
  const pid_t drawing = AwaitDrawing(getpid(), 10);
  if (drawing != 0) {
    kill(drawing, SIGSTOP);
    // One second past the limit: a limit on elapsed time would have ended the drawing by now,
    // while its processor time has stood still.
    std::this_thread::sleep_for(std::chrono::seconds(kSvgRenderSeconds + 1));
    kill(drawing, SIGCONT);
  }
  job.join();
  EXPECT_NE(drawing, 0) << "no drawing process seen";
}

// The most threads `pid` had at once, looked at until it ends.
int MostThreads(pid_t pid) {
  int most = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (int seen; (seen = Threads(pid)) > 0 && Clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    most = std::max(most, seen);
  }
  return most;
}

TEST_F(SvgApart, ADrawingWorksOnOneThreadWhateverTheMachine) {
  // A filter is where the library would start a thread per processor, and
  // spend the processor-time limit that many times faster. Long enough
  // (about a second) to be seen drawing.
  const std::string svg = dir_.Write("blurred.svg", Text(CostlySvg(150)));
  const struct {
    const char* what;
    std::vector<std::string> environment;
  } cases[] = {
      {"the caller's environment", {}},
      {"a caller asking the library for 64 threads", {"RAYON_NUM_THREADS=64"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> words{kCliPath, "--sizes", "256", "-o", dir_.File("blurred.ico"), svg};
    std::vector<std::string> environment = c.environment;
    for (char** name = environ; *name != nullptr; ++name) environment.emplace_back(*name);
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& entry : environment) envp.push_back(entry.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t program = 0;
    const int spawned = posix_spawn(&program, argv[0], &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    const pid_t drawing = AwaitDrawing(program, 10);
    const int most = drawing != 0 ? MostThreads(drawing) : 0;
    int status = 0;
    waitpid(program, &status, 0);
    ASSERT_NE(drawing, 0) << "no drawing process seen";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Its own thread, and the library's pool held to one worker.
    EXPECT_GE(most, 1);
    EXPECT_LE(most, 2);
  }
}

TEST_F(SvgApart, DrawingsDieWithTheProgram) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // so that an orphan comes back here
  // 2000 rectangles need about 12 seconds, so a drawing that survives the program is still busy
  // when the one-second deadline below passes.
  const std::string svg = dir_.Write("endless.svg", Text(CostlySvg(2000)));
  std::vector<std::string> words{kCliPath, "--sizes", "256", svg};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t program = 0;
  ASSERT_EQ(posix_spawn(&program, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  const pid_t drawing = AwaitDrawing(program, 10);
  std::vector<pid_t> below;
  // Recorded before the kill, since nothing can be found below the program once it is gone.
  for (const auto& [pid, depth] : Descendants(program)) below.push_back(pid);
  kill(program, SIGTERM);
  int status = 0;
  waitpid(program, &status, 0);
  ASSERT_NE(drawing, 0) << "no drawing process seen";
  // Orphaned, each would be reparented here and keep drawing for seconds.
  for (const pid_t pid : below) {
    SCOPED_TRACE(pid);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    bool gone = false;
    while (!gone && Clock::now() < deadline) {
      // An ended orphan stays a zombie that still answers kill, so it must be reaped with waitpid.
      // ESRCH covers a process that its own parent reaped first.
      gone = waitpid(pid, &status, WNOHANG) == pid || (kill(pid, 0) != 0 && errno == ESRCH);
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "outlived the program";
    if (!gone) {
      // Removes the survivor so that it does not also trip the check in TearDown.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  // The setting belongs to the whole process and would carry over into later tests.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(SvgApart, HrefsResolveInTheFolderTheKernelFound) {
  // real/ holds the drawings and a green picture; typed/ holds links and a
  // red picture of the same name, which must never show.
  namespace fs = std::filesystem;
  fs::create_directories(dir_.path() / "real" / "inner");
  fs::create_directories(dir_.path() / "typed");
  dir_.Write("real/pic.png", test::SolidRgbaPng(4, 4, 0x00ff00ff));
  dir_.Write("typed/pic.png", test::SolidRgbaPng(4, 4, 0xff0000ff));
  dir_.Write("real/d.svg", Text(ImageSvg("pic.png")));
  // The kernel follows lnk to real/inner before it applies the "..", so typed/lnk/../d.svg is
  // real/d.svg. Shortening the text first would give typed/d.svg, which does not exist.
  fs::create_directory_symlink(dir_.path() / "real" / "inner", dir_.path() / "typed" / "lnk");
  // Taking the folder from the typed name would find typed/pic.png and draw red.
  fs::create_symlink(dir_.path() / "real" / "d.svg", dir_.path() / "typed" / "link.svg");
  struct Case {
    const char* what;
    std::string typed;
  };
  const Case cases[] = {
      {"the name as it is", dir_.File("real/d.svg")},
      {"typed .. after a link to a folder", dir_.File("typed/lnk/../d.svg")},
      {"a link to the drawing", dir_.File("typed/link.svg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Convert(c.typed), ConversionResult::kConverted);
    EXPECT_EQ(Middle(dir_.File("out.ico")), kGreen);
  }
}

TEST_F(SvgApart, NonRegularFilesNamedByHrefsAreNeverOpened) {
  // Opening the FIFO would wait for a writer that never comes.
  ASSERT_EQ(mkfifo(dir_.File("fifo.png").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_.path() / "folder.png");
  struct Case {
    const char* what;
    std::string href;
  };
  const Case cases[] = {
      {"a FIFO", "fifo.png"},
      {"a folder", "folder.png"},
      {"a link to a FIFO", "fifo-link.png"},
  };
  // A relative link target is looked up from the link's own folder, so this reaches the FIFO made
  // above.
  std::filesystem::create_symlink("fifo.png", dir_.path() / "fifo-link.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = Clock::now();
    // The conversion still succeeds: the unusable picture is left out, and the square stays
    // transparent.
    ASSERT_EQ(Convert(dir_.Write("d.svg", Text(ImageSvg(c.href)))), ConversionResult::kConverted);
    // Shows that nothing waited on the FIFO until a time limit stepped in.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(Middle(dir_.File("out.ico")), kNothing);
  }
}

// Fonts usually lie outside the drawing's folder, so this guards against a sandbox so tight that
// letters silently vanish.
TEST_F(SvgApart, TextStillDraws) {
  const std::string svg = dir_.Write(
      "t.svg", Text(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                    R"(<text x="0" y="15" font-size="22" font-family="sans-serif" fill="#000">W</text></svg>)"));
  ASSERT_EQ(Convert(svg), ConversionResult::kConverted);
  const std::map<int, Picture> icon = test::IconEntries(test::ReadFileBytes(dir_.File("out.ico")));
  const Picture& square = icon.at(16);
  int inked = 0;
  for (int y = 0; y < 16; ++y) {
    // Counts pixels more than half opaque. The letter is larger than the square, so more than 20
    // of the 256 pixels should be covered even if the font varies.
    for (int x = 0; x < 16; ++x) inked += square.Row(y)[4 * x + 3] > 128;
  }
  EXPECT_GT(inked, 20) << "no glyph drawn";
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket that would see anything sent to it: a TCP or UDP one on the
// loopback, or a named or abstract Unix one.
class Listener {
 public:
  explicit Listener(int type) : socket_(socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (type == SOCK_STREAM && listen(socket_, 4) != 0) ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback socket";
    }
    port_ = ntohs(address.sin_port);
  }
  // At `path`, or in the abstract namespace when it starts with '\0'.
  explicit Listener(const std::string& path) : socket_(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    const sockaddr_un address = UnixAddress(path);
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), UnixLength(path)) != 0 || listen(socket_, 4) != 0) {
      ADD_FAILURE() << "no Unix socket at " << path;
    }
  }
  ~Listener() { close(socket_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  static sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy_n(path.begin(), std::min(path.size(), sizeof address.sun_path - 1), address.sun_path);
    return address;
  }
  // An abstract name's length is part of it.
  static socklen_t UnixLength(const std::string& path) {
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  }
  int Port() const { return port_; }
  // A connection waits, or a datagram came.
  bool Reached() const {
    char byte;
    if (recv(socket_, &byte, 1, 0) >= 0) return true;
    const int client = accept(socket_, nullptr, nullptr);
    if (client >= 0) close(client);
    return client >= 0;
  }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// What a file's status says about who may do what with it.
struct Standing {
  mode_t mode;
  uid_t owner;
  gid_t group;
  std::int64_t modified;
  bool operator==(const Standing&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Standing& s) {
    return out << "mode " << std::oct << s.mode << std::dec << ", owner " << s.owner << ":" << s.group
               << ", modified " << s.modified;
  }
};

Standing StandingOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return {status.st_mode, status.st_uid, status.st_gid, status.st_mtim.tv_sec};
}

// The stand-in module in a drawing process, trying what a hostile document
// or a library it took over would: around it its folder art/ (a file, a
// FIFO), a sibling folder (a file, a named Unix socket) and loopback
// sockets, each of which it must not reach.
class SvgProbe : public SvgApart {
 protected:
  void SetUp() override {
    SvgApart::SetUp();
    if (IsSkipped()) return;
    OverrideSvgModulePath(kProbePath);
    namespace fs = std::filesystem;
    fs::create_directories(dir_.path() / "art");
    fs::create_directories(dir_.path() / "sibling");
    dir_.Write("art/inside.txt", Text("yes"));
    dir_.Write("sibling/secret.txt", Text("no"));
    ASSERT_EQ(mkfifo(dir_.File("art/fifo").c_str(), 0600), 0);
    fs::create_directory_symlink(dir_.path() / "art", dir_.path() / "sibling" / "to-art");
    unix_.emplace(dir_.File("sibling/listener"));
  }

  // The probe's outcomes by name, the drawing named as `typed` (art/probe.svg
  // when empty). As root it gives files to nobody; otherwise to their owner,
  // which only their owner may do.
  std::map<std::string, std::string> Report(std::string typed = "") {
    const bool root = geteuid() == 0;
    const std::string command = "probe " + std::to_string(tcp_.Port()) + " " + std::to_string(udp_.Port()) + " " +
                                std::to_string(root ? 65534 : getuid()) + " " + std::to_string(root ? 65534 : getgid());
    dir_.Write("art/probe.svg", Text(command));
    if (typed.empty()) typed = dir_.File("art/probe.svg");
    const std::string failure = Failure(typed);
    constexpr std::string_view kHead = "SVG error: ";
    EXPECT_TRUE(failure.starts_with(kHead)) << failure;
    std::map<std::string, std::string> outcomes;
    std::istringstream words(failure.substr(std::min(failure.size(), kHead.size())));
    for (std::string word; words >> word;) {
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) outcomes[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return outcomes;
  }

  using Outcomes = std::vector<std::pair<std::string, std::string>>;
  static void ExpectOutcomes(const std::map<std::string, std::string>& report, const Outcomes& expected) {
    for (const auto& [name, outcome] : expected) {
      const auto found = report.find(name);
      EXPECT_EQ(found != report.end() ? found->second : "(not tried)", outcome) << name;
    }
  }

  Listener tcp_{SOCK_STREAM};
  Listener udp_{SOCK_DGRAM};
  std::optional<Listener> unix_;
};

TEST_F(SvgProbe, SandboxLetsTheDrawingReadOnlyItsOwnFolder) {
  if (!HaveLandlock()) GTEST_SKIP() << "this kernel has no Landlock";
  const Outcomes expected = {
      {"folder", std::filesystem::canonical(dir_.path() / "art").string()},
      {"inside", "ok"}, {"sibling", "EACCES"}, {"passwd", "EACCES"}, {"write", "EACCES"}, {"fifo", "ENXIO"},
      {"exec", "EACCES"}, {"signal", "EPERM"}};
  // Reached through a link in the sibling folder, the drawing still gets
  // only its own.
  for (const std::string& typed : {dir_.File("art/probe.svg"), dir_.File("sibling/to-art/probe.svg")}) {
    SCOPED_TRACE(typed);
    ExpectOutcomes(Report(typed), expected);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "art" / "written.txt"));
}

#if defined(__x86_64__)
TEST_F(SvgProbe, CallsByAnotherProcessorsNumbersEndTheDrawing) {
  // i386's numbers name other calls than the filter's: the drawing ends
  // before the call does anything.
  const std::string failure = Failure(dir_.Write("art/i386.svg", Text("i386")));
  EXPECT_EQ(failure.find("i386="), std::string::npos) << failure;
}
#endif

TEST_F(SvgProbe, DrawingReachesNoSocket) {
  // socket(2) for each family, and the calls that make sockets without it:
  // a pair, the x32 numbers, io_uring's socket operation.
  ExpectOutcomes(Report(), {{"tcp", "EACCES"},
                            {"udp", "EACCES"},
                            {"inet6", "EACCES"},
                            {"unix", "EACCES"},
                            {"socketpair", "EACCES"},
                            {"x32", "EACCES"},
                            {"uring_udp", "ENOSYS"},
                            {"uring_unix", "ENOSYS"}});
  EXPECT_FALSE(tcp_.Reached());
  EXPECT_FALSE(udp_.Reached());
  EXPECT_FALSE(unix_->Reached());
}

TEST_F(SvgProbe, DrawingStartsNoProcessButMayStartThreads) {
  // A process it started would outlive the drawing (TearDown looks); clone3
  // says it is absent, so that the C library falls back to clone, whose
  // flags the filter reads.
  ExpectOutcomes(Report(), {{"fork", "EACCES"},
                            {"raw_fork", "EACCES"},
                            {"vfork", "EACCES"},
                            {"clone", "EACCES"},
                            {"clone3", "ENOSYS"},
                            {"unshare", "EACCES"},
                            {"thread", "ok"}});
  // librsvg draws a filter on a worker thread.
  OverrideSvgModulePath(kModulePath);
  ASSERT_EQ(Convert(dir_.Write("blurred.svg", Text(CostlySvg(2)))), ConversionResult::kConverted);
  EXPECT_NE(Middle(dir_.File("out.ico")), kNothing);
}

TEST_F(SvgProbe, DrawingChangesNoFilesModeOwnerOrTimes) {
  // Landlock has no right for these: a file outside the folder and one in
  // it, which the drawing may read.
  const std::string outside = dir_.File("sibling/secret.txt"), inside = dir_.File("art/inside.txt");
  const Standing outside_before = StandingOf(outside), inside_before = StandingOf(inside);
  ExpectOutcomes(Report(), {{"chmod", "EACCES"},
                            {"fchmod", "EACCES"},
                            {"fchmodat", "EACCES"},
                            {"fchmodat2", "EACCES"},
                            {"chown", "EACCES"},
                            {"fchown", "EACCES"},
                            {"lchown", "EACCES"},
                            {"fchownat", "EACCES"},
                            {"xattr", "EACCES"},
                            {"times", "EACCES"}});
  EXPECT_EQ(StandingOf(outside), outside_before);
  EXPECT_EQ(StandingOf(inside), inside_before);
  char value;
  EXPECT_LT(getxattr(outside.c_str(), "user.probe", &value, 1), 0);
}

TEST_F(SvgProbe, DrawingAsRootHoldsNoCapability) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: only root's drawings hold capabilities to drop";
  // The effective, permitted and inheritable sets, and the bounding set.
  ExpectOutcomes(Report(), {{"caps", "0"}, {"bounding", "0"}});
}

// Landlock by itself, without the system call filter the drawing process
// adds: each right the kernel knows is one it may not use.
TEST(SvgLandlock, HandlesEveryRightTheKernelKnows) {
  const int abi = MefaLandlockAbi();
  if (abi == 0) GTEST_SKIP() << "this kernel has no Landlock";
  const TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.path() / "art");
  fs::create_directories(dir.path() / "sibling");
  const Listener tcp(SOCK_STREAM), udp(SOCK_DGRAM), named(dir.File("sibling/listener"));
  const std::string abstract = std::string(1, '\0') + "mefa-landlock-" + std::to_string(getpid());
  const Listener hidden(abstract);
  const auto connect_unix = [](const std::string& path) {
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Listener::UnixAddress(path);
    return connect(s, reinterpret_cast<const sockaddr*>(&address), Listener::UnixLength(path));
  };
  struct Case {
    const char* what;
    int abi;
    std::function<int()> attempt;
    int refusal;
  };
  const Case cases[] = {
      {"a socket file made in the folder", 1,
       [&] {
         const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         const sockaddr_un address = Listener::UnixAddress(dir.File("art/made"));
         return bind(s, reinterpret_cast<const sockaddr*>(&address), Listener::UnixLength(dir.File("art/made")));
       },
       EACCES},
      {"a TCP connection to the loopback", 4,
       [&] {
         const sockaddr_in address = Loopback(tcp.Port());
         return connect(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), reinterpret_cast<const sockaddr*>(&address),
                        sizeof address);
       },
       EACCES},
      {"an abstract Unix socket", 6, [&] { return connect_unix(abstract); }, EPERM},
      {"a named Unix socket outside the folder", 9, [&] { return connect_unix(dir.File("sibling/listener")); },
       EACCES},
      {"a UDP datagram to the loopback", 10,
       [&] {
         const sockaddr_in address = Loopback(udp.Port());
         return static_cast<int>(sendto(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), "x", 1, 0,
                                        reinterpret_cast<const sockaddr*>(&address), sizeof address));
       },
       EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (abi < c.abi) {
      std::cout << "Landlock ABI " << abi << " has no right for " << c.what << "\n";
      continue;
    }
    // In a process of its own, as the sandbox cannot be left.
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
      const int folder = open(dir.File("art").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      int error = MefaEnterSandbox(folder) > 0 ? 0 : -1;
      if (error == 0) error = c.attempt() >= 0 ? 0 : errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(0);
    }
    close(report[1]);
    int error = -2;
    const bool read_all = read(report[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error);
    close(report[0]);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(read_all);
    ASSERT_NE(error, -1) << "the sandbox was not put in force";
    EXPECT_EQ(error, c.refusal) << std::strerror(error);
  }
  EXPECT_FALSE(tcp.Reached());
  EXPECT_FALSE(udp.Reached());
  EXPECT_FALSE(named.Reached());
  EXPECT_FALSE(hidden.Reached());
}

TEST_F(SvgApart, EndlessDrawingStopsAtItsProcessorLimit) {
  OverrideSvgModulePath(kProbePath);
  const std::string svg = dir_.Write("loop.svg", Text("loop"));
  const auto start = Clock::now();
  EXPECT_EQ(Failure(svg), "SVG error: the drawing takes longer than 4 seconds to render");
  // Staying under the wall-clock limit shows that the processor limit was the one that ended the
  // loop.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(kSvgWallSeconds));
}

TEST_F(SvgApart, MissingDrawingProgramIsSaidPlainly) {
  // A module with no drawing program beside it.
  namespace fs = std::filesystem;
  fs::create_directory(dir_.path() / "lib");
  // The drawing program is looked for beside the module, so a copy alone in a new folder has none.
  fs::copy_file(kModulePath, dir_.path() / "lib" / "mefa-pix-svg.so");
  OverrideSvgModulePath(dir_.File("lib/mefa-pix-svg.so"));
  EXPECT_EQ(Failure(dir_.Write("d.svg", Text(ImageSvg("x.png")))),
            "SVG drawings need the drawing program (mefa-pix-svg-draw) beside the SVG module, which is not "
            "installed; looked for it in: " + dir_.File("lib/mefa-pix-svg-draw"));
}

// Every icon in `folder` with its bytes, removed after reading.
std::map<std::string, Bytes> TakeIcons(const std::filesystem::path& folder) {
  std::map<std::string, Bytes> icons;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ico") continue;
    icons[entry.path().filename().string()] = test::ReadFileBytes(entry.path().string());
    // Removed so that an icon left by one run cannot pass for the output of the next.
    std::filesystem::remove(entry.path());
  }
  return icons;
}

TEST_F(SvgApart, ManyJobsGiveWhatOneJobGives) {
  // Small drawings, a few costly ones, pictures, and failures of each kind.
  std::vector<std::string> arguments{"--sizes", "16,32,48"};
  for (int i = 0; i < 10; ++i) {
    // The number runs from 100000 to 172999, so it has six digits and is a valid colour, different
    // for each circle.
    const std::string colour = "#" + std::to_string(100000 + i * 8111);
    arguments.push_back(dir_.Write("small" + std::to_string(i) + ".svg",
                                   Text(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                                        R"(<circle cx="8" cy="8" r="6" fill=")" + colour + R"("/></svg>)")));
    if (i % 4 == 1) arguments.push_back(dir_.Write("costly" + std::to_string(i) + ".svg", Text(CostlySvg(60))));
    if (i % 3 == 0) {
      arguments.push_back(dir_.Write("picture" + std::to_string(i) + ".png",
                                     test::SolidRgbaPng(40 + i, 40, 0x204080ff + static_cast<std::uint32_t>(i))));
    }
  }
  arguments.push_back(dir_.Write("broken.svg", Text("<svg")));
  // Named but never written, so opening it fails.
  arguments.push_back(dir_.File("missing.svg"));
  std::vector<std::string> one_job = arguments;
  // Placed in front, which leaves the sources in the same order for both job counts.
  one_job.insert(one_job.begin(), {"-j", "1"});
  const CliRun first = RunCli(one_job, dir_);
  const std::map<std::string, Bytes> icons = TakeIcons(dir_.path());
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.err.find("SVG error: XML parse error"), std::string::npos) << first.err;
  // Ten small drawings, costly ones for 1, 5 and 9, and pictures for 0, 3, 6 and 9 make 17; the
  // broken and missing sources add none.
  EXPECT_EQ(icons.size(), 17u);
  std::vector<std::string> eight_jobs = arguments;
  eight_jobs.insert(eight_jobs.begin(), {"-j", "8"});
  // Jobs may finish in a different order from run to run, so a second round gives an ordering
  // mistake another chance to show.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const CliRun again = RunCli(eight_jobs, dir_);
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.out, first.out);
    // Compared as whole texts, so the messages must also come in the same order, whichever job
    // ends first.
    EXPECT_EQ(again.err, first.err);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the icons' bytes.
    EXPECT_TRUE(TakeIcons(dir_.path()) == icons);
  }
}

// The lines of `text`, each with its line break.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(SvgApart, WhatTheLibrariesPrintIsNeverShown) {
  // Text so large that the font library warns (the square still draws),
  // text that makes librsvg panic, and a byte that is not UTF-8, which
  // libxml2 complains of; among drawings that go well.
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)";
  const std::string square = R"(<rect width="16" height="16" fill="#208040"/>)";
  std::vector<std::string> arguments{
      "--sizes", "16,32",
      dir_.Write("warned.svg", Text(head + square + R"(<text font-size="1e5">M</text></svg>)")),
      dir_.Write("panic.svg", Text(R"(<svg viewBox="0 0 1 40"><text font-size="1e8">M</text></svg>)")),
      dir_.Write("encoding.svg", Text(head + "<title>caf\xe9</title>" + square + "</svg>"))};
  for (int i = 0; i < 4; ++i) arguments.push_back(dir_.Write("plain" + std::to_string(i) + ".svg", Text(head + square + "</svg>")));
  const auto run = [&](const char* jobs, Streams streams) {
    std::vector<std::string> words{"-j", jobs};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return RunCli(words, dir_, streams);
  };
  const CliRun first = run("1", Streams::kPipes);
  const std::map<std::string, Bytes> icons = TakeIcons(dir_.path());
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(icons.size(), 5u) << first.err;
  EXPECT_EQ(icons.count("warned.ico"), 1u) << first.err;
  // The program's own lines only, each naming it.
  std::string foreign;
  for (const std::string& line : Lines(first.err)) {
    if (!line.starts_with("mefa-pix-convert: ")) foreign += line + "\n";
  }
  EXPECT_EQ(foreign, "");
  EXPECT_EQ(Lines(first.err).size(), 2u) << first.err;
  const struct {
    const char* jobs;
    Streams streams;
  } others[] = {{"4", Streams::kPipes}, {"1", Streams::kFiles}, {"4", Streams::kFiles}};
  for (const auto& other : others) {
    SCOPED_TRACE(std::string("-j ") + other.jobs + (other.streams == Streams::kPipes ? " into pipes" : " into files"));
    const CliRun again = run(other.jobs, other.streams);
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(again.err, first.err);
    EXPECT_TRUE(TakeIcons(dir_.path()) == icons);
  }
}

TEST_F(SvgApart, ACrashIsSaidAsOneAndARefusedAllocationAsTheMemoryLimit) {
  OverrideSvgModulePath(kProbePath);
  const struct {
    const char* what;
    const char* command;
    const char* message;
  } cases[] = {
      {"a failed assertion", "abort", "SVG error: the SVG cannot be drawn"},
      {"a bad pointer", "segv", "SVG error: the SVG cannot be drawn"},
      {"an allocation over the limit, then an abort", "hog",
       "SVG error: the drawing cannot be rendered within 512 MiB and 4 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.command) == "hog" && test::kAddressSanitized) continue;
    EXPECT_EQ(Failure(dir_.Write("probe.svg", Text(c.command))), c.message);
  }
}

TEST_F(SvgApart, TheProgramEndsOnlyOnceItsDrawingProgramHas) {
  // Run below a process of its own that takes in orphans: a drawing
  // program left running, or ended and not waited for, once the program
  // has exited comes back to it. Whoever waits for the program (a shell,
  // `time`, a parent's resource usage) must wait for its drawings too.
  const std::string svg = dir_.Write("d.svg", Text(CostlySvg(10)));
  std::vector<std::string> words{kCliPath, "--sizes", "16,256", svg};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t helper = fork();
  if (helper == 0) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t program = 0;
    if (posix_spawn(&program, argv[0], &quiet, nullptr, argv.data(), environ) != 0) _exit(3);
    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(2);
    const bool none_left = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    for (const pid_t left : Children(getpid())) kill(left, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    _exit(none_left ? 0 : 1);
  }
  ASSERT_GT(helper, 0);
  int status = 0;
  while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "the conversion failed";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the drawing program outlived the program";
}

}  // namespace
}  // namespace mefa
