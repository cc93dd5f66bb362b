// The save in Windows' terms: ReplaceFileW or a move into place, links and
// junctions left alone, read-only files refused, any name and length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "core/failures.h"
#include "core/file_source.h"
#include "core/paths.h"
#include "core/paths_windows.h"
#include "save/replace_file.h"
#include "save/replace_file_seam.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

const Bytes kOld = {'o', 'l', 'd', 0, 1};
const Bytes kNew = {'n', 'e', 'w', 9, 9, 9};

std::string Folder(const TempDir& dir) { return PathToUtf8(dir.path()); }

void WriteWide(const std::string& path_utf8, const Bytes& bytes) {
  const HANDLE file = CreateFileW(SystemPath(path_utf8).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path_utf8;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

Bytes ReadWide(const std::string& path_utf8) {
  FileSource source(path_utf8);
  return source.ReadBytes(source.Size());
}

// Every name in the folder, as UTF-8.
std::vector<std::string> NamesIn(const std::string& folder_utf8) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((SystemPath(folder_utf8) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8FromWide(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

std::string CannotCreate(const std::string& path, const std::string& reason) {
  return "Cannot create file \"" + AbsolutePathText(path) + "\". " + reason;
}

TEST(WindowsSave, ReplacesAFileKeepingItsAttributesAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string target = Folder(dir) + "\\kept.ico";
  WriteWide(target, Bytes(4000, 0xAB));
  SetFileAttributesW(SystemPath(target).c_str(), FILE_ATTRIBUTE_HIDDEN);
  // Not every file system under Wine can hold the attribute.
  const bool hidden = (GetFileAttributesW(SystemPath(target).c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
  ReplaceFileContents(target, kNew);
  EXPECT_EQ(ReadWide(target), kNew);
  if (hidden) {
    EXPECT_NE(GetFileAttributesW(SystemPath(target).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "ReplaceFileW keeps them";
  }
  EXPECT_EQ(NamesIn(Folder(dir)), std::vector<std::string>{"kept.ico"});
}

// Names beyond the ANSI code page and paths past 260 characters, made and
// read through the same UTF-8 paths the program gets from wmain.
TEST(WindowsSave, AnyNameAndAnyLength) {
  TempDir dir;
  const std::vector<std::string> names = {
      "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82-\xe5\x9b\xbe\xe6\xa0\x87-\xf0\x9f\x98\x80.ico",  // Cyrillic, CJK, emoji
      "caf\xc3\xa9 na\xc3\xafve.ico",
  };
  for (const std::string& name : names) {
    const std::string target = Folder(dir) + "\\" + name;
    ReplaceFileContents(target, kNew);
    EXPECT_EQ(ReadWide(target), kNew) << name;
  }
  std::vector<std::string> folders{Folder(dir)};
  while (folders.back().size() < 300) {
    folders.push_back(folders.back() + "\\" + std::string(40, 'd'));
    ASSERT_TRUE(CreateDirectoryW(SystemPath(folders.back()).c_str(), nullptr)) << folders.back();
  }
  const std::string long_target = folders.back() + "\\long.ico";
  ASSERT_GT(long_target.size(), 260u);
  ReplaceFileContents(long_target, kOld);
  ReplaceFileContents(long_target, kNew);
  EXPECT_EQ(ReadWide(long_target), kNew);
  EXPECT_EQ(NamesIn(folders.back()), std::vector<std::string>{"long.ico"});
  // Cleared here, since the test folder's own clean-up takes only short paths.
  DeleteFileW(SystemPath(long_target).c_str());
  for (std::size_t i = folders.size() - 1; i > 0; --i) RemoveDirectoryW(SystemPath(folders[i]).c_str());
}

// What must stay as it was, and the text that says why.
struct RefusedTarget {
  const char* name;
  // Makes the target and returns whether the row can run here.
  bool (*prepare)(const std::string& target);
  std::string (*reason)();
};

void PrintTo(const RefusedTarget& row, std::ostream* os) { *os << row.name; }

bool MakeReadOnly(const std::string& target) {
  WriteWide(target, kOld);
  return SetFileAttributesW(SystemPath(target).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}

// Only where the system shows the link as one: Wine keeps links as the
// host's own, and some of its versions show them as plain files.
bool MakeFileLink(const std::string& target) {
  WriteWide(target + ".real", kOld);
  if (!CreateSymbolicLinkW(SystemPath(target).c_str(), L"target.ico.real", 0)) return false;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(SystemPath(target).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool MakeFolder(const std::string& target) { return CreateDirectoryW(SystemPath(target).c_str(), nullptr) != 0; }

std::string AccessDenied() { return WindowsErrorText(ERROR_ACCESS_DENIED); }
std::string LinkNotReplaced() { return std::string(kLinkNotReplaced); }
std::string IsAFolder() { return ErrnoText(EISDIR); }

class WindowsSaveRefusal : public testing::TestWithParam<RefusedTarget> {};

TEST_P(WindowsSaveRefusal, LeavesTheTargetAsItWas) {
  const RefusedTarget& row = GetParam();
  TempDir dir;
  const std::string target = Folder(dir) + "\\target.ico";
  if (!row.prepare(target)) GTEST_SKIP() << "cannot make this target here (error " << GetLastError() << ")";
  const std::vector<std::string> names_before = NamesIn(Folder(dir));
  const DWORD attributes_before = GetFileAttributesW(SystemPath(target).c_str());
  try {
    ReplaceFileContents(target, kNew);
    ADD_FAILURE() << "the save went ahead";
  } catch (const CreateFailure& failure) {
    EXPECT_EQ(failure.Message(), CannotCreate(target, row.reason()));
  }
  EXPECT_EQ(NamesIn(Folder(dir)), names_before);
  EXPECT_EQ(GetFileAttributesW(SystemPath(target).c_str()), attributes_before);
  if ((attributes_before & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    EXPECT_EQ(ReadWide(target), kOld);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, WindowsSaveRefusal,
                         testing::Values(RefusedTarget{"ReadOnly", MakeReadOnly, AccessDenied},
                                         RefusedTarget{"SymbolicLink", MakeFileLink, LinkNotReplaced},
                                         RefusedTarget{"Folder", MakeFolder, IsAFolder}),
                         [](const testing::TestParamInfo<RefusedTarget>& info) { return std::string(info.param.name); });

TEST(WindowsSave, AFailedWriteOrAFileHeldOpenKeepsTheOldFile) {
  TempDir dir;
  const std::string target = Folder(dir) + "\\held.ico";
  WriteWide(target, kOld);
  const detail::FileWriter disk_full = [](std::FILE* file, std::span<const std::uint8_t> bytes) {
    return detail::WriteAll(file, bytes.first(bytes.size() / 2));
  };
  EXPECT_THROW(detail::ReplaceFileContentsWith(target, kNew, disk_full), WriteFailure);
  EXPECT_EQ(ReadWide(target), kOld);
  EXPECT_EQ(NamesIn(Folder(dir)), std::vector<std::string>{"held.ico"});

  // Another program holds it open and lets nobody else in.
  const HANDLE held = CreateFileW(SystemPath(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_THROW(ReplaceFileContents(target, kNew), CreateFailure);
  CloseHandle(held);
  EXPECT_EQ(ReadWide(target), kOld);
  EXPECT_EQ(NamesIn(Folder(dir)), std::vector<std::string>{"held.ico"});
}

// Ctrl-C, Ctrl-Break or closing the console in the middle of a save: the
// console handler removes the new file, and the old one stays.
TEST(WindowsSave, TheConsoleHandlerRemovesTheNewFileOfASaveUnderWay) {
  TempDir dir;
  const std::string target = Folder(dir) + "\\ctrl-c.ico";
  WriteWide(target, kOld);
  std::vector<std::string> names_during;
  EXPECT_THROW(detail::ReplaceFileContentsWith(target,
                                               [&](const ByteSink& out) {
                                                 out(kNew);
                                                 names_during = NamesIn(Folder(dir));
                                                 detail::RemoveTemporaryFilesNow();
                                                 out(kNew);
                                               },
                                               detail::WriteAll),
               FileFailure);
  EXPECT_EQ(names_during.size(), 2u) << "the new file was there";
  EXPECT_EQ(ReadWide(target), kOld);
  EXPECT_EQ(NamesIn(Folder(dir)), std::vector<std::string>{"ctrl-c.ico"});
}

// Names the system takes for a stream or a device, never for a file in
// the folder: refused when read and when written, with the reason.
TEST(WindowsNames, StreamsAndDevicesAreRefusedByName) {
  TempDir dir;
  const std::string folder = Folder(dir);
  WriteWide(folder + "\\a.ico", kOld);
  struct Row {
    std::string name;
    std::string_view reason;
  };
  const Row rows[] = {
      {"a.ico:stream", kStreamName}, {"a.ico::$DATA", kStreamName}, {"CON.png", kDeviceName},
      {"nul", kDeviceName},          {"Com1.ico", kDeviceName},     {"lpt9.tar.png", kDeviceName},
      {"AUX .ico", kDeviceName},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder + "\\" + row.name;
    try {
      FileSource source(path);
      ADD_FAILURE() << "opened";
    } catch (const OpenFailure& failure) {
      EXPECT_EQ(failure.Message(), "Cannot open file \"" + AbsolutePathText(path) + "\". " + std::string(row.reason));
    }
    try {
      ReplaceFileContents(path, kNew);
      ADD_FAILURE() << "written";
    } catch (const CreateFailure& failure) {
      EXPECT_EQ(failure.Message(), CannotCreate(path, std::string(row.reason)));
    }
    // The name as typed, not the device's.
    EXPECT_EQ(AbsolutePathText(path), AbsolutePathText(folder) + "\\" + row.name);
  }
  EXPECT_EQ(ReadWide(folder + "\\a.ico"), kOld);
  // A drive letter's colon is no stream.
  EXPECT_EQ(ReservedNameProblem("C:pic.png"), std::nullopt);
  EXPECT_EQ(ReservedNameProblem("C:\\icons\\console.png"), std::nullopt);
  EXPECT_EQ(ReservedNameProblem("C:\\icons\\com10.png"), std::nullopt);
}

}  // namespace
}  // namespace mefa
