// Saving as other users, under signals and on read-only file systems. Each
// case that changes who runs the save, or what is mounted, runs it in a
// child process, which reports what the save threw through a pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/convert_picture.h"
#include "convert/icon_set.h"
#include "core/failures.h"
#include "core/paths.h"
#include "save/pending_file.h"
#include "save/replace_file.h"
#include "save/replace_file_seam.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::NamesIn;
using test::ReadFileBytes;
using test::TempDir;

const Bytes kOldBytes = {'o', 'l', 'd', 7, 7};
const Bytes kNewBytes = {'n', 'e', 'w', 1, 2, 3};

// Users and groups of the cases; no accounts are needed for them.
constexpr uid_t kOwner = 12345;     // owns the old files
constexpr uid_t kTeammate = 12346;  // in kTeam
constexpr uid_t kOutsider = 12347;  // in no group of the cases
constexpr gid_t kTeam = 12350;

std::string CannotCreate(const std::string& path, std::string_view reason) {
  return "Cannot create file \"" + AbsolutePathText(path) + "\". " + std::string(reason);
}

// Thrown in the child when the case cannot be set up here; it is skipped.
struct CannotSetUp {
  std::string why;
};

struct ChildReport {
  bool skipped = false;
  std::string text;  // the save's failure ("" when it succeeded), or why it was skipped
};

ChildReport InChild(const std::function<void()>& action) {
  int report_pipe[2];
  if (pipe(report_pipe) != 0) return {true, "no pipe"};
  const pid_t child = fork();
  if (child < 0) return {true, "cannot fork"};
  if (child == 0) {
    close(report_pipe[0]);
    std::string report;
    try {
      action();
      report = "=";
    } catch (const CannotSetUp& e) {
      report = "!" + e.why;
    } catch (const Failure& e) {
      report = "=" + e.Message();
    } catch (const std::exception& e) {
      report = std::string("=unexpected: ") + e.what();
    }
    const ssize_t written = write(report_pipe[1], report.data(), report.size());
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(report_pipe[1]);
  std::string text;
  char buffer[512];
  for (ssize_t count; (count = read(report_pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  close(report_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return {false, "the child did not report"};
  return {text[0] == '!', text.substr(1)};
}

struct Identity {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

void Become(const Identity& who) {
  if (setgroups(who.groups.size(), who.groups.data()) != 0 || setgid(who.gid) != 0 || setuid(who.uid) != 0) {
    throw CannotSetUp{"cannot act as user " + std::to_string(who.uid) + " here"};
  }
}

void ChownOrFail(const fs::path& path, uid_t user, gid_t group) {
  ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path << ": " << std::strerror(errno);
}

fs::path MakeFolder(const fs::path& folder, fs::perms perms, uid_t owner = 0, gid_t group = 0) {
  fs::create_directory(folder);
  ChownOrFail(folder, owner, group);
  fs::permissions(folder, perms, fs::perm_options::replace);
  return folder;
}

// A replaced file keeps its permission bits and, where the saver may give
// it, its group; the administrator also gives it back to its owner.
struct OwnershipCase {
  const char* name;
  mode_t old_mode;  // 0: no old file
  uid_t old_owner;
  gid_t old_group;
  mode_t folder_mode;
  gid_t folder_group;
  Identity saver;
  // What the saved file has.
  mode_t mode;
  uid_t owner;
  gid_t group;
};

void PrintTo(const OwnershipCase& c, std::ostream* os) { *os << c.name; }

const Identity kRoot = {0, 0, {}};
const Identity kTeammateIdentity = {kTeammate, kTeammate, {kTeam}};
const Identity kOutsiderIdentity = {kOutsider, kOutsider, {}};

// Saved under umask 022, so a kept mode and a fresh one (0644) differ.
const OwnershipCase kOwnershipCases[] = {
    // A team's file stays the team's, and no more readable than it was.
    {"TeamFileReplacedByTeammate", 0660, kOwner, kTeam, 0770, kTeam, kTeammateIdentity, 0660, kTeammate, kTeam},
    // The saver cannot give the team's group, so no group may read it.
    {"OutsiderCannotKeepTheGroup", 0666, kOwner, kTeam, 0777, 0, kOutsiderIdentity, 0606, kOutsider, kOutsider},
    {"RootGivesAPrivateFileBack", 0600, kOwner, kOwner, 0755, 0, kRoot, 0600, kOwner, kOwner},
    {"RootKeepsTheTeamsGroup", 0664, kOwner, kTeam, 0755, 0, kRoot, 0664, kOwner, kTeam},
    {"NewNameAsAnyNewFile", 0, 0, 0, 0770, kTeam, kTeammateIdentity, 0644, kTeammate, kTeammate},
};

class ReplacedFileOwnership : public testing::TestWithParam<OwnershipCase> {};

TEST_P(ReplacedFileOwnership, KeepsWhatTheOldFileHad) {
  const OwnershipCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  TempDir dir;
  const fs::path folder = MakeFolder(dir.path() / "shared", fs::perms(c.folder_mode), 0, c.folder_group);
  if (HasFatalFailure()) return;
  const std::string target = (folder / "pic.ico").string();
  if (c.old_mode != 0) {
    dir.Write("shared/pic.ico", kOldBytes);
    ChownOrFail(target, c.old_owner, c.old_group);
    fs::permissions(target, fs::perms(c.old_mode), fs::perm_options::replace);
  }
  const ChildReport report = InChild([&] {
    if (c.saver.uid != 0) Become(c.saver);
    umask(022);
    ReplaceFileContents(target, kNewBytes);
  });
  if (report.skipped) GTEST_SKIP() << report.text;
  EXPECT_EQ(report.text, "");
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, c.mode) << std::oct << (status.st_mode & 07777);
  EXPECT_EQ(status.st_uid, c.owner);
  EXPECT_EQ(status.st_gid, c.group);
  EXPECT_EQ(ReadFileBytes(target), kNewBytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacedFileOwnership, testing::ValuesIn(kOwnershipCases),
                         [](const testing::TestParamInfo<OwnershipCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The owner of a folder with a picture in it plants a link where its icon
// goes, aimed at the user's own file: converting that picture must not
// write through it.
TEST(SaveAsAnotherUser, ALinkPlantedByTheFoldersOwnerIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  TempDir dir;
  const fs::path home = MakeFolder(dir.path() / "home", fs::perms(0700), kTeammate, kTeammate);
  const fs::path theirs = MakeFolder(dir.path() / "theirs", fs::perms(0755), kOwner, kOwner);
  if (HasFatalFailure()) return;
  const std::string notes = dir.Write("home/notes.txt", kOldBytes);
  ChownOrFail(notes, kTeammate, kTeammate);
  const std::string picture = dir.Write("theirs/pic.bmp", test::SolidBmp(2, 2, 24, 0x336699));
  fs::create_symlink(notes, theirs / "pic.ico");
  ChownOrFail(theirs / "pic.ico", kOwner, kOwner);
  const ChildReport report = InChild([&] {
    Become({kTeammate, kTeammate, {}});
    ConvertPicture(picture, [](const std::string&) {});
  });
  if (report.skipped) GTEST_SKIP() << report.text;
  EXPECT_EQ(report.text, CannotCreate((theirs / "pic.ico").string(), kForeignLinkNotFollowed));
  EXPECT_EQ(ReadFileBytes(notes), kOldBytes);
  EXPECT_EQ(NamesIn(home), std::vector<std::string>{"notes.txt"});
}

// Creating files needs write and search permission on a folder, not read.
TEST(SaveAsAnotherUser, AFolderTheUserMayWriteButNotListTakesTheIcon) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  TempDir dir;
  const fs::path drop = MakeFolder(dir.path() / "drop", fs::perms(0755), kTeammate, kTeammate);
  if (HasFatalFailure()) return;
  const Bytes bmp = test::SolidBmp(2, 2, 24, 0x336699);
  const std::string picture = dir.Write("drop/pic.bmp", bmp);
  const std::string old_icon = dir.Write("drop/pic.ico", kOldBytes);
  const std::string other_picture = dir.Write("drop/new.bmp", bmp);
  for (const std::string& file : {picture, old_icon, other_picture}) ChownOrFail(file, kTeammate, kTeammate);
  fs::permissions(drop, fs::perms(0333), fs::perm_options::replace);
  const ChildReport report = InChild([&] {
    Become({kTeammate, kTeammate, {}});
    ConvertPicture(picture, [](const std::string&) {});  // replaces an icon
    ConvertPicture(other_picture, [](const std::string&) {});  // a new name
  });
  if (report.skipped) GTEST_SKIP() << report.text;
  EXPECT_EQ(report.text, "");
  fs::permissions(drop, fs::perms(0755), fs::perm_options::replace);
  EXPECT_NE(ReadFileBytes(old_icon), kOldBytes);
  EXPECT_EQ(ReadFileBytes((drop / "new.ico").string()), ReadFileBytes(old_icon));
  EXPECT_EQ(NamesIn(drop), (std::vector<std::string>{"new.bmp", "new.ico", "pic.bmp", "pic.ico"}));
}

// The system's own reason, whatever the file's permission bits say.
struct ReadOnlyMountCase {
  const char* name;
  mode_t mode;  // of the file there; 0: a new name
};

void PrintTo(const ReadOnlyMountCase& c, std::ostream* os) { *os << c.name; }

class SaveOnReadOnlyFileSystem : public testing::TestWithParam<ReadOnlyMountCase> {};

TEST_P(SaveOnReadOnlyFileSystem, SaysSo) {
  const ReadOnlyMountCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a read-only file system";
  TempDir dir;
  const fs::path point = dir.path() / "mounted";
  fs::create_directory(point);
  const std::string target = (point / "pic.ico").string();
  const ChildReport report = InChild([&] {
    // The mount lives in the child's own namespace and goes with it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("mefa-test", point.c_str(), "tmpfs", 0, "size=64k") != 0) {
      throw CannotSetUp{std::string("cannot mount here: ") + std::strerror(errno)};
    }
    if (c.mode != 0) {
      dir.Write("mounted/pic.ico", kOldBytes);
      fs::permissions(target, fs::perms(c.mode), fs::perm_options::replace);
    }
    if (mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      throw CannotSetUp{std::string("cannot remount read-only: ") + std::strerror(errno)};
    }
    ReplaceFileContents(target, kNewBytes);
  });
  if (report.skipped) GTEST_SKIP() << report.text;
  EXPECT_EQ(report.text, CannotCreate(target, ErrnoText(EROFS)));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveOnReadOnlyFileSystem,
                         testing::Values(ReadOnlyMountCase{"WritableFile", 0644},
                                         ReadOnlyMountCase{"ReadOnlyFile", 0444},
                                         ReadOnlyMountCase{"NewName", 0}),
                         [](const testing::TestParamInfo<ReadOnlyMountCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A save ended by a signal while the new file is written leaves the old
// file, and nothing else.
struct SignalCase {
  const char* name;
  int signal_number;
  bool unnamed_temporary;  // where the file system offers O_TMPFILE
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SaveEndedBySignal : public testing::TestWithParam<SignalCase> {};

TEST_P(SaveEndedBySignal, LeavesTheOldFileAlone) {
  const SignalCase& c = GetParam();
  struct sigaction current {};
  sigaction(c.signal_number, nullptr, &current);
  if (current.sa_handler == SIG_IGN) GTEST_SKIP() << "the signal is ignored here";
  TempDir dir;
  const std::string target = dir.Write("pic.ico", kOldBytes);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    detail::AllowUnnamedTemporaryFiles(c.unnamed_temporary);
    // Writes everything, says so, then waits for the signal.
    const detail::FileWriter waiting_writer = [&](std::FILE* file, std::span<const std::uint8_t> bytes) {
      const std::size_t count = detail::WriteAll(file, bytes);
      std::fflush(file);
      if (write(ready[1], "w", 1) != 1) _exit(2);
      for (;;) pause();
      return count;
    };
    try {
      detail::ReplaceFileContentsWith(target, kNewBytes, waiting_writer);
    } catch (...) {
    }
    _exit(1);
  }
  close(ready[1]);
  char byte = 0;
  const bool writing = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  const std::vector<std::string> names_while_written = NamesIn(dir.path());
  kill(child, c.signal_number);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(writing) << "the save never wrote";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << "ended as " << status;
  if (c.unnamed_temporary) {
    EXPECT_EQ(names_while_written, std::vector<std::string>{"pic.ico"}) << "the new file has a name while written";
  } else {
    EXPECT_EQ(names_while_written.size(), 2u) << "the named path was not taken";
  }
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"pic.ico"});
  EXPECT_EQ(ReadFileBytes(target), kOldBytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveEndedBySignal,
                         testing::Values(SignalCase{"InterruptWithNamedFile", SIGINT, false},
                                         SignalCase{"TerminateWithNamedFile", SIGTERM, false},
                                         SignalCase{"HangUpWithNamedFile", SIGHUP, false},
                                         SignalCase{"TerminateWithUnnamedFile", SIGTERM, true},
                                         SignalCase{"KillWithUnnamedFile", SIGKILL, true}),
                         [](const testing::TestParamInfo<SignalCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Names drawn from a generator seeded once would repeat in a forked
// process, which would then race its parent for the same names.
TEST(TemporaryName, AForkedProcessDrawsOtherNames) {
  static_cast<void>(detail::TemporaryName());
  int names[2];
  ASSERT_EQ(pipe(names), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string name = detail::TemporaryName();
    _exit(write(names[1], name.data(), name.size()) == static_cast<ssize_t>(name.size()) ? 0 : 1);
  }
  close(names[1]);
  const std::string mine = detail::TemporaryName();
  char buffer[128];
  const ssize_t count = read(names[0], buffer, sizeof buffer);
  close(names[0]);
  waitpid(child, nullptr, 0);
  ASSERT_GT(count, 0);
  EXPECT_NE(std::string(buffer, static_cast<std::size_t>(count)), mine);
}

// The picture is read from its folder and the icon written into that same
// folder, even when the path to it is pointed elsewhere meanwhile.
TEST(SaveBesidePicture, TheIconGoesWhereThePictureWasRead) {
  TempDir dir;
  fs::create_directory(dir.path() / "first");
  fs::create_directory(dir.path() / "second");
  const Bytes bmp = test::SolidBmp(4, 4, 24, 0x336699);
  dir.Write("first/pic.bmp", bmp);
  dir.Write("second/pic.bmp", bmp);
  fs::create_symlink("first", dir.path() / "current");
  const std::string picture = dir.File("current/pic.bmp");
  // Sizes larger than the picture are said to be left out before the save.
  const StatusSink repoint = [&](const std::string&) {
    if (fs::read_symlink(dir.path() / "current") == "second") return;
    fs::remove(dir.path() / "current");
    fs::create_symlink("second", dir.path() / "current");
  };
  ConvertToIconSet(picture, IconSetRequest{{16, 32}, false}, repoint);
  EXPECT_TRUE(fs::exists(dir.path() / "first/pic.ico"));
  EXPECT_EQ(NamesIn(dir.path() / "second"), std::vector<std::string>{"pic.bmp"});
}

}  // namespace
}  // namespace mefa
