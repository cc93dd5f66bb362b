// Saving: the target is replaced whole or left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "icon/icon_handle.h"
#include "icon/replace_file.h"
#include "icon/replace_file_seam.h"
#include "icon/ticon.h"
#include "imaging/errors.h"
#include "core/paths.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ReadFileBytes;
using test::TempDir;

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string CannotCreate(const std::string& path, int errno_value) {
  return "Cannot create file \"" + AbsolutePathText(path) + "\". " + ErrnoText(errno_value);
}

TEST(ReplaceFile, ReplacesAnExistingFileWithTheNewLength) {
  TempDir dir;
  const std::string target = dir.Write("picture.ico", Bytes(5000, 0xAB));
  const Bytes image = {1, 2, 3, 4, 5, 6, 7};
  ReplaceFileContents(target, image);
  EXPECT_EQ(ReadFileBytes(target), image);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"picture.ico"}) << "no temporary file left";
}

TEST(ReplaceFile, CreatesANewFileAsAnyNewFile) {
  TempDir dir;
  const std::string target = dir.File("new.ico");
#ifndef _WIN32
  const mode_t old_mask = umask(027);
#endif
  ReplaceFileContents(target, Bytes{9, 8});
#ifndef _WIN32
  umask(old_mask);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
#endif
  EXPECT_EQ(ReadFileBytes(target), (Bytes{9, 8}));
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"new.ico"});
}

#ifndef _WIN32
TEST(ReplaceFile, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const std::string target = dir.Write("shared.ico", Bytes(10, 1));
  fs::permissions(target, fs::perms(0664), fs::perm_options::replace);
  const mode_t old_mask = umask(077);
  ReplaceFileContents(target, Bytes{4, 4});
  umask(old_mask);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0664));
  EXPECT_EQ(ReadFileBytes(target), (Bytes{4, 4}));
}
#endif

TEST(ReplaceFile, LinkedTargetGetsTheNewContentsAndTheLinkStays) {
  TempDir dir;
  const std::string real = dir.Write("real.ico", Bytes(10, 1));
  const std::string link = dir.File("link.ico");
  std::error_code error;
  fs::create_symlink("real.ico", link, error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  ReplaceFileContents(link, Bytes{7, 7, 7});
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(real), (Bytes{7, 7, 7}));
}

struct FailedSave {
  const char* name;
  // Makes the situation and returns the target path.
  std::string (*prepare)(const TempDir& dir);
  bool short_write;
  bool write_error;  // EWriteError rather than EFCreateError
  int errno_value;   // for EFCreateError
};

void PrintTo(const FailedSave& c, std::ostream* os) { *os << c.name; }

std::string MissingFolderTarget(const TempDir& dir) { return dir.File("missing/out.ico"); }
std::string DirectoryTarget(const TempDir& dir) {
  fs::create_directory(dir.path() / "out.ico");
  return dir.File("out.ico");
}
std::string ExistingFileTarget(const TempDir& dir) { return dir.Write("out.ico", {'o', 'l', 'd', 0, 1, 2}); }

class ReplaceFileFailure : public testing::TestWithParam<FailedSave> {};

TEST_P(ReplaceFileFailure, LeavesOldFileAndNoTemporaryFile) {
  const FailedSave& c = GetParam();
  TempDir dir;
  const Bytes old_contents = {'o', 'l', 'd', 0, 1, 2};
  dir.Write("other.ico", old_contents);  // a file beside the target stays as it was
  const std::string target = c.prepare(dir);
  const bool target_was_file = fs::is_regular_file(target);
  const std::vector<std::string> names_before = NamesIn(dir.path());

  const detail::FileWriter short_writer = [](std::FILE* file, std::span<const std::uint8_t> bytes) {
    return detail::WriteAll(file, bytes.first(bytes.size() / 2));  // the disk runs full half way
  };
  const Bytes image(300, 0x5C);
  try {
    detail::ReplaceFileContentsWith(target, image, c.short_write ? short_writer : detail::FileWriter(detail::WriteAll));
    ADD_FAILURE() << "the save did not fail";
  } catch (const EWriteError& e) {
    EXPECT_TRUE(c.write_error);
    EXPECT_EQ(e.Message(), kStreamWriteError);
  } catch (const EFCreateError& e) {
    EXPECT_FALSE(c.write_error);
    EXPECT_EQ(e.Message(), CannotCreate(target, c.errno_value));
  }
  EXPECT_EQ(NamesIn(dir.path()), names_before);
  EXPECT_EQ(ReadFileBytes(dir.File("other.ico")), old_contents);
  EXPECT_EQ(fs::is_regular_file(target), target_was_file);
  if (target_was_file) {
    EXPECT_EQ(ReadFileBytes(target), old_contents);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFileFailure,
    testing::Values(FailedSave{"FolderMissing", MissingFolderTarget, false, false, ENOENT},
                    FailedSave{"TargetIsAFolder", DirectoryTarget, false, false, EISDIR},
                    FailedSave{"DiskFull", ExistingFileTarget, true, true, 0}),
    [](const testing::TestParamInfo<FailedSave>& param_info) { return std::string(param_info.param.name); });

TEST(ReplaceFile, NamesNearTheLengthLimitCanBeSaved) {
  TempDir dir;
  const std::string target = dir.File(std::string(250, 'n') + ".ico");
  ReplaceFileContents(target, Bytes{5, 6});
  EXPECT_EQ(ReadFileBytes(target), (Bytes{5, 6}));
  EXPECT_EQ(NamesIn(dir.path()).size(), 1u);
}

#ifndef _WIN32
// Someone else's file in a folder this user may write: renaming over it
// would succeed, but the user may not write the file, so it stays.
TEST(ReplaceFile, AFileThisUserMayNotWriteIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file owned by someone else";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const Bytes old_contents = {9, 9, 9};
  const std::string target = dir.Write("theirs.ico", old_contents);
  fs::permissions(target, fs::perms(0644), fs::perm_options::replace);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As an ordinary user; the exit status says what happened.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    try {
      ReplaceFileContents(target, Bytes{1});
      _exit(1);
    } catch (const EFCreateError& e) {
      _exit(e.Message() == CannotCreate(target, EACCES) ? 0 : 2);
    } catch (...) {
      _exit(4);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop to an ordinary user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: other message, 4: other failure";
  EXPECT_EQ(ReadFileBytes(target), old_contents);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"theirs.ico"});
}
#endif

TEST(ReplaceFile, ReadOnlyTargetIsRefusedAndUntouched) {
  TempDir dir;
  const Bytes old_contents = {4, 3, 2, 1};
  const std::string target = dir.Write("locked.ico", old_contents);
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  try {
    ReplaceFileContents(target, Bytes{1});
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), CannotCreate(target, EACCES));
  }
  EXPECT_EQ(ReadFileBytes(target), old_contents);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"locked.ico"});
}

HICON SmallIcon() {
  TBitmap mask;
  mask.Canvas().Brush.Color = clBlack;
  mask.SetSize(2, 2);
  ICONINFO info;
  info.fIcon = kIconInfoTrue;
  info.hbmMask = mask.Handle();
  info.hbmColor = CreateDeviceBitmap(2, 2, 0x00336699);
  return CreateIconIndirect(info);
}

TEST(IconSave, WritesTheFileImage) {
  TempDir dir;
  const std::string target = dir.Write("icon.ico", Bytes(1000, 0xEE));
  TIcon icon;
  icon.SetHandle(SmallIcon());
  icon.SaveToFile(target);
  EXPECT_EQ(ReadFileBytes(target), icon.FileImage());
  EXPECT_EQ(icon.FileImage().size(), 22u + 40 + 16 + 8);
}

TEST(IconSave, AnIconThatCannotBeWrittenLeavesTheDiskAlone) {
  TempDir dir;
  const Bytes old_contents = {1, 2, 3};
  const std::string target = dir.Write("icon.ico", old_contents);
  TIcon icon;  // no handle, as when no icon could be built
  try {
    icon.SaveToFile(target);
    ADD_FAILURE() << "saved an icon without a handle";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), kIconImageNotValid);
  }
  EXPECT_EQ(ReadFileBytes(target), old_contents);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"icon.ico"});
}

}  // namespace
}  // namespace mefa
