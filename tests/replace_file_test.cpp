// Saving: the target is replaced whole or left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "convert/convert_picture.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "formats/bmp.h"
#include "icon/ico_writer.h"
#include "save/replace_file.h"
#include "save/replace_file_seam.h"
#include "core/failures.h"
#include "core/paths.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"
#include "support/system_texts.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::NamesIn;
using test::ReadFileBytes;
using test::TempDir;

std::string CannotCreate(const std::string& path, const std::string& reason) {
  return "Cannot create file \"" + AbsolutePathText(path) + "\". " + reason;
}

std::string CannotCreate(const std::string& path, int errno_value) { return CannotCreate(path, ErrnoText(errno_value)); }

TEST(ReplaceFile, ReplacesAnExistingFileWithTheNewLength) {
  TempDir dir;
  const std::string target = dir.Write("picture.ico", Bytes(5000, 0xAB));
  const Bytes image = {1, 2, 3, 4, 5, 6, 7};
  ReplaceFileContents(target, image);
  EXPECT_EQ(ReadFileBytes(target), image);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"picture.ico"}) << "no temporary file left";
}

// Only a save that could lose what the user had waits for the disk.
TEST(ReplaceFile, SyncsOnlyWhenOldDataIsReplaced) {
  struct Row {
    const char* name;
    const Bytes* old_contents;  // null: a new name
    bool syncs;
  };
  const Bytes empty;
  const Bytes some(100, 0x3C);
  for (const Row& row : {Row{"new name", nullptr, false}, Row{"empty file", &empty, false},
                         Row{"file with data", &some, true}}) {
    TempDir dir;
    const std::string target = row.old_contents ? dir.Write("t.ico", *row.old_contents) : dir.File("t.ico");
    const std::uint64_t before = detail::DiskSyncCount();
    ReplaceFileContents(target, Bytes{1, 2, 3});
    EXPECT_EQ(detail::DiskSyncCount() > before, row.syncs) << row.name;
    EXPECT_EQ(ReadFileBytes(target), (Bytes{1, 2, 3})) << row.name;
  }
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
  bool write_error;  // WriteFailure rather than CreateFailure
  int errno_value;   // for CreateFailure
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
  } catch (const WriteFailure& e) {
    EXPECT_TRUE(c.write_error);
    EXPECT_EQ(e.Message(), kStreamWriteError);
  } catch (const CreateFailure& e) {
    EXPECT_FALSE(c.write_error);
    // A missing folder is the one row whose words differ by platform.
    EXPECT_EQ(e.Message(), c.errno_value == ENOENT ? CannotCreate(target, test::FolderNotFoundText())
                                                   : CannotCreate(target, c.errno_value));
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
    } catch (const CreateFailure& e) {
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
  } catch (const CreateFailure& e) {
    EXPECT_EQ(e.Message(), CannotCreate(target, test::AccessDeniedText()));
  }
  EXPECT_EQ(ReadFileBytes(target), old_contents);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"locked.ico"});
}

#ifndef _WIN32
constexpr uid_t kOtherUser = 12345;
const Bytes kOldBytes = {'o', 'l', 'd', 7, 7};
const Bytes kNewBytes = {'n', 'e', 'w', 1, 2, 3};

// What a row builds: the path handed to the save, and the file behind it
// that gets the bytes on success and keeps (or keeps lacking) them otherwise.
struct SaveScene {
  std::string target;
  std::string destination;
};

fs::path MakeFolder(const TempDir& dir, const char* name, fs::perms perms) {
  const fs::path folder = dir.path() / name;
  fs::create_directory(folder);
  fs::permissions(folder, perms, fs::perm_options::replace);
  return folder;
}

void Chown(const fs::path& path, uid_t user) { ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path; }

// A sticky folder anyone may write, holding a link to a file in a private
// folder, as an attacker would plant it.
SaveScene LinkInStickyFolder(const TempDir& dir) {
  const fs::path shared = MakeFolder(dir, "shared", fs::perms(01777));
  const fs::path home = MakeFolder(dir, "home", fs::perms(0755));
  const std::string victim = dir.Write("home/settings.conf", kOldBytes);
  fs::permissions(victim, fs::perms(0640), fs::perm_options::replace);
  fs::create_symlink(victim, shared / "pic.ico");
  return {(shared / "pic.ico").string(), victim};
}
SaveScene OwnLinkInStickyFolder(const TempDir& dir) {
  const fs::path shared = MakeFolder(dir, "shared", fs::perms(01777));
  dir.Write("real.ico", kOldBytes);
  fs::permissions(dir.File("real.ico"), fs::perms(0640), fs::perm_options::replace);
  fs::create_symlink("../real.ico", shared / "pic.ico");  // relative to the link's own folder
  return {(shared / "pic.ico").string(), dir.File("real.ico")};
}
SaveScene ForeignLinkInStickyFolder(const TempDir& dir) {
  SaveScene scene = LinkInStickyFolder(dir);
  Chown(scene.target, kOtherUser);
  return scene;
}
SaveScene FolderOwnersLinkInStickyFolder(const TempDir& dir) {
  SaveScene scene = LinkInStickyFolder(dir);
  Chown(scene.target, kOtherUser);
  Chown(dir.path() / "shared", kOtherUser);
  return scene;
}
// Someone's own folder, neither sticky nor writable by others: the owner
// aims the icon beside a picture there at the user's file.
SaveScene FolderOwnersLinkInOwnFolder(const TempDir& dir) {
  const fs::path theirs = MakeFolder(dir, "theirs", fs::perms(0755));
  const std::string victim = dir.Write("settings.conf", kOldBytes);
  fs::permissions(victim, fs::perms(0640), fs::perm_options::replace);
  fs::create_symlink(victim, theirs / "pic.ico");
  Chown(theirs / "pic.ico", kOtherUser);
  Chown(theirs, kOtherUser);
  return {(theirs / "pic.ico").string(), victim};
}
// A sticky folder shared by a group (1775), which the kernel's own link
// protection leaves alone.
SaveScene ForeignLinkInGroupStickyFolder(const TempDir& dir) {
  SaveScene scene = LinkInStickyFolder(dir);
  fs::permissions(dir.path() / "shared", fs::perms(01775), fs::perm_options::replace);
  Chown(scene.target, kOtherUser);
  return scene;
}
// The user's own link, then someone else's.
SaveScene ForeignLinkBehindOwnLink(const TempDir& dir) {
  SaveScene scene = ForeignLinkInStickyFolder(dir);
  fs::create_symlink(scene.target, dir.path() / "mine.ico");
  return {dir.File("mine.ico"), scene.destination};
}
// The user's own link, whose text goes through a folder link: that link is
// checked where it sits too, so one someone else planted is not followed.
SaveScene LinkThroughFolderLink(const TempDir& dir, bool foreign) {
  MakeFolder(dir, "victim", fs::perms(0755));
  const std::string victim = dir.Write("victim/out.ico", kOldBytes);
  fs::permissions(victim, fs::perms(0640), fs::perm_options::replace);
  fs::create_symlink("victim", dir.path() / "d");
  if (foreign) Chown(dir.path() / "d", kOtherUser);
  fs::create_symlink("d/out.ico", dir.path() / "out.ico");
  return {dir.File("out.ico"), victim};
}
SaveScene OwnLinkThroughOwnFolderLink(const TempDir& dir) { return LinkThroughFolderLink(dir, false); }
SaveScene OwnLinkThroughForeignFolderLink(const TempDir& dir) { return LinkThroughFolderLink(dir, true); }
// Deeper: a link to a folder whose link text itself goes through the
// foreign link.
SaveScene OwnLinkThroughNestedForeignFolderLink(const TempDir& dir) {
  SaveScene scene = LinkThroughFolderLink(dir, true);
  fs::create_symlink("d", dir.path() / "e");
  fs::create_symlink("e/./out.ico", dir.path() / "deep.ico");
  return {dir.File("deep.ico"), scene.destination};
}
SaveScene FifoAtTarget(const TempDir& dir) {
  const std::string fifo = dir.File("pic.ico");
  EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  return {fifo, fifo};
}
SaveScene OwnLinkToFifo(const TempDir& dir) {
  const std::string fifo = dir.File("pipe");
  EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink("pipe", dir.path() / "pic.ico");
  return {dir.File("pic.ico"), fifo};
}
// A device node of its own, like /dev/null: a fault here must not harm the
// system's.
SaveScene OwnLinkToDevice(const TempDir& dir) {
  const std::string device = dir.File("null");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return {};  // skipped
  fs::create_symlink("null", dir.path() / "pic.ico");
  return {dir.File("pic.ico"), device};
}
SaveScene DanglingLink(const TempDir& dir) {
  fs::create_symlink("missing.ico", dir.path() / "pic.ico");
  return {dir.File("pic.ico"), dir.File("missing.ico")};
}
SaveScene DanglingLinkIntoMissingFolder(const TempDir& dir) {
  fs::create_symlink("gone/missing.ico", dir.path() / "pic.ico");
  return {dir.File("pic.ico"), dir.File("gone/missing.ico")};
}
SaveScene FileWithMode(const TempDir& dir, fs::perms perms, uid_t owner) {
  const std::string file = dir.Write("pic.ico", kOldBytes);
  Chown(file, owner);
  fs::permissions(file, perms, fs::perm_options::replace);  // after chown, which clears setuid
  return {file, file};
}
SaveScene ForeignSetuidFile(const TempDir& dir) { return FileWithMode(dir, fs::perms(06777), kOtherUser); }
SaveScene OwnSetuidFile(const TempDir& dir) { return FileWithMode(dir, fs::perms(04755), geteuid()); }
SaveScene PrivateFile(const TempDir& dir) { return FileWithMode(dir, fs::perms(0600), geteuid()); }
SaveScene ReadOnlyFile(const TempDir& dir) { return FileWithMode(dir, fs::perms(0444), geteuid()); }
SaveScene FolderWithoutWritePermission(const TempDir& dir) {
  const fs::path locked = MakeFolder(dir, "locked", fs::perms(0755));
  const std::string file = dir.Write("locked/pic.ico", kOldBytes);
  fs::permissions(locked, fs::perms(0555), fs::perm_options::replace);
  return {file, file};
}

struct SaveCase {
  const char* name;
  SaveScene (*prepare)(const TempDir& dir);
  bool needs_root;  // to give files to another user
  // Expected: saved with this mode (-1: not checked), or refused for this
  // reason or errno.
  bool saved;
  int mode;
  std::string_view reason;
  int errno_value;
  // Root writes in folders without write permission (the kernel lets it);
  // anyone else is refused with EACCES.
  bool saved_only_as_root = false;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// Run under umask 022, so a kept mode and a fresh one (0644) differ.
const SaveCase kSaveCases[] = {
    {"OwnLinkInStickyFolder", OwnLinkInStickyFolder, false, true, 0640, {}, 0},
    {"ForeignLinkInStickyFolder", ForeignLinkInStickyFolder, true, false, -1, kForeignLinkNotFollowed, 0},
    {"FolderOwnersLinkInStickyFolder", FolderOwnersLinkInStickyFolder, true, false, -1, kForeignLinkNotFollowed, 0},
    {"FolderOwnersLinkInOwnFolder", FolderOwnersLinkInOwnFolder, true, false, -1, kForeignLinkNotFollowed, 0},
    {"ForeignLinkInGroupStickyFolder", ForeignLinkInGroupStickyFolder, true, false, -1, kForeignLinkNotFollowed, 0},
    {"ForeignLinkBehindOwnLink", ForeignLinkBehindOwnLink, true, false, -1, kForeignLinkNotFollowed, 0},
    {"OwnLinkThroughOwnFolderLink", OwnLinkThroughOwnFolderLink, false, true, 0640, {}, 0},
    {"OwnLinkThroughForeignFolderLink", OwnLinkThroughForeignFolderLink, true, false, -1, kForeignLinkNotFollowed, 0},
    {"OwnLinkThroughNestedForeignFolderLink", OwnLinkThroughNestedForeignFolderLink, true, false, -1,
     kForeignLinkNotFollowed, 0},
    {"FifoAtTarget", FifoAtTarget, false, false, -1, kTargetNotRegularFile, 0},
    {"OwnLinkToFifo", OwnLinkToFifo, false, false, -1, kTargetNotRegularFile, 0},
    {"OwnLinkToDevice", OwnLinkToDevice, true, false, -1, kTargetNotRegularFile, 0},
    {"DanglingLink", DanglingLink, false, false, -1, kLinkLeadsNowhere, 0},
    {"DanglingLinkIntoMissingFolder", DanglingLinkIntoMissingFolder, false, false, -1, kLinkLeadsNowhere, 0},
    {"ForeignSetuidFile", ForeignSetuidFile, true, true, 0777, {}, 0},
    {"OwnSetuidFile", OwnSetuidFile, false, true, 0755, {}, 0},
    {"PrivateFile", PrivateFile, false, true, 0600, {}, 0},
    {"ReadOnlyFile", ReadOnlyFile, false, false, -1, {}, EACCES},
    {"FolderWithoutWritePermission", FolderWithoutWritePermission, false, true, 0644, {}, 0, true},
};

std::vector<std::string> TemporaryFilesUnder(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".mefa-")) found.push_back(entry.path().string());
  }
  return found;
}

class ReplaceFileTargets : public testing::TestWithParam<SaveCase> {};

TEST_P(ReplaceFileTargets, SavesOrRefusesAndLosesNothing) {
  const SaveCase& c = GetParam();
  const bool root = geteuid() == 0;
  if (c.needs_root && !root) GTEST_SKIP() << "needs root to give a file or link to another user";
  TempDir dir;
  const SaveScene scene = c.prepare(dir);
  if (HasFatalFailure()) return;
  if (scene.target.empty()) GTEST_SKIP() << "cannot make that here";
  const bool link = fs::is_symlink(scene.target);
  const fs::path link_text = link ? fs::read_symlink(scene.target) : fs::path();
  struct stat before {};
  const bool destination_existed = lstat(scene.destination.c_str(), &before) == 0;
  const bool saved = c.saved && (root || !c.saved_only_as_root);
  const std::string_view reason = saved || !c.saved_only_as_root ? c.reason : std::string_view();
  const int errno_value = saved || !c.saved_only_as_root ? c.errno_value : EACCES;

  const mode_t old_mask = umask(022);
  try {
    ReplaceFileContents(scene.target, kNewBytes);
    EXPECT_TRUE(saved) << "saved where it should have been refused";
  } catch (const CreateFailure& e) {
    EXPECT_FALSE(saved) << e.Message();
    EXPECT_EQ(e.Message(), reason.empty() ? CannotCreate(scene.target, errno_value)
                                          : "Cannot create file \"" + AbsolutePathText(scene.target) + "\". " +
                                                std::string(reason));
  }
  umask(old_mask);

  if (link) {
    EXPECT_TRUE(fs::is_symlink(scene.target)) << "the link stays a link";
    EXPECT_EQ(fs::read_symlink(scene.target), link_text);
  }
  if (saved) {
    EXPECT_EQ(ReadFileBytes(scene.destination), kNewBytes);
    struct stat status {};
    ASSERT_EQ(stat(scene.destination.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(c.mode)) << std::oct << (status.st_mode & 07777);
    // The administrator hands a replaced file back to its owner.
    EXPECT_EQ(status.st_uid, root && destination_existed ? before.st_uid : geteuid());
  } else if (destination_existed) {
    struct stat after {};
    ASSERT_EQ(lstat(scene.destination.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the very file stays";
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(ReadFileBytes(scene.destination), kOldBytes);
    }
  } else {
    EXPECT_FALSE(fs::exists(fs::symlink_status(scene.destination))) << "a link created its target";
  }
  EXPECT_EQ(TemporaryFilesUnder(dir.path()), std::vector<std::string>{});
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_directory() && !entry.is_symlink()) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);  // so the folder can go
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceFileTargets, testing::ValuesIn(kSaveCases),
                         [](const testing::TestParamInfo<SaveCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Whatever the umask, nobody else can read the new file while it is written.
TEST(ReplaceFile, TheTemporaryFileIsPrivateWhileWritten) {
  TempDir dir;
  const std::string target = dir.Write("pic.ico", kOldBytes);
  fs::permissions(target, fs::perms(0644), fs::perm_options::replace);
  mode_t mode_while_written = 0;
  const detail::FileWriter spying_writer = [&](std::FILE* file, std::span<const std::uint8_t> bytes) {
    struct stat status {};
    if (fstat(fileno(file), &status) == 0) mode_while_written = status.st_mode & 07777;
    return detail::WriteAll(file, bytes);
  };
  const mode_t old_mask = umask(0);
  detail::ReplaceFileContentsWith(target, kNewBytes, spying_writer);
  umask(old_mask);
  EXPECT_EQ(mode_while_written, 0600u) << std::oct << mode_while_written;
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
  EXPECT_EQ(ReadFileBytes(target), kNewBytes);
}
#endif

TEST(IconSave, WritesTheFileImage) {
  TempDir dir;
  dir.Write("icon.ico", Bytes(1000, 0xEE));
  const std::string picture = dir.Write("icon.bmp", test::SolidBmp(2, 2, 24, 0x336699));
  ConvertPicture(picture, [](const std::string&) {});
  const Bytes file = test::SolidBmp(2, 2, 24, 0x336699);
  MemorySource source(file);
  EXPECT_EQ(ReadFileBytes((dir.path() / "icon.ico").string()), WriteIco(DecodeBmp(source, kIconPictureLimits)));
  EXPECT_EQ(ReadFileBytes((dir.path() / "icon.ico").string()).size(), 22u + 40 + 16 + 8);
}

TEST(IconSave, AnIconThatCannotBeWrittenLeavesTheDiskAlone) {
  TempDir dir;
  const Bytes old_contents = {1, 2, 3};
  const std::string target = dir.Write("icon.ico", old_contents);
  // An empty picture file gives no icon to write.
  const std::string picture = dir.Write("icon.bmp", Bytes{});
  try {
    ConvertPicture(picture, [](const std::string&) {});
    ADD_FAILURE() << "saved an icon of an empty picture";
  } catch (const InvalidPicture& e) {
    EXPECT_EQ(e.Message(), kIconImageNotValid);
  }
  EXPECT_EQ(ReadFileBytes(target), old_contents);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"icon.bmp", "icon.ico"}));
}

}  // namespace
}  // namespace mefa
