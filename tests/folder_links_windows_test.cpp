// Links and junctions planted below the folder a set is written into: on
// Windows each folder on the way is opened as itself, and one that is a
// link or a junction is refused, never written through.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>
#include <winioctl.h>

#include "core/paths.h"
#include "core/paths_windows.h"
#include "save/make_folders.h"
#include "support/cli_run.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

bool ShownAsReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Only where the system shows the link as one: Wine keeps links as the
// host's own, and some of its versions show them as plain folders.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && ShownAsReparsePoint(link);
}

// A junction as the system's own tools make one: an empty folder given a
// mount point whose target is "\??\" and the full path.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + (target.starts_with(L"\\\\?\\") ? target.substr(4) : target);
  const std::size_t names_bytes = (substitute.size() + 1 + 1) * sizeof(wchar_t);  // both names end in a NUL
  std::vector<std::uint8_t> data(16 + names_bytes, 0);
  const auto put16 = [&data](std::size_t at, std::size_t value) {
    const auto word = static_cast<WORD>(value);
    std::memcpy(data.data() + at, &word, sizeof word);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(data.data(), &tag, sizeof tag);
  put16(4, data.size() - 8);                                 // data length, after the header
  put16(8, 0);                                               // substitute name offset
  put16(10, substitute.size() * sizeof(wchar_t));            // and length
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));      // print name offset (an empty name)
  put16(14, 0);                                              // and length
  std::memcpy(data.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
  DWORD returned = 0;
  const bool set = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                   nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(folder);
  return set && ShownAsReparsePoint(link);
}

struct PlantedLink {
  const char* name;
  bool (*make)(const std::wstring& link, const std::wstring& target);
};

void PrintTo(const PlantedLink& row, std::ostream* os) { *os << row.name; }

class HicolorBelowTheFolder : public testing::TestWithParam<PlantedLink> {};

TEST_P(HicolorBelowTheFolder, RefusesALinkOrJunctionOnTheWay) {
  const PlantedLink& row = GetParam();
  TempDir dir;
  const std::string icons = dir.File("icons");
  const std::string elsewhere = dir.File("elsewhere");
  fs::create_directories(dir.path() / "icons" / "hicolor");
  fs::create_directory(dir.path() / "elsewhere");
  // In place of the 48 folder, as another user of the folder could put it.
  const std::string planted = icons + "\\hicolor\\48x48";
  if (!row.make(SystemPath(planted), SystemPath(elsewhere))) {
    GTEST_SKIP() << "cannot make this link here (error " << GetLastError() << ")";
  }
  const std::string source = dir.Write("logo.png", test::SolidRgbaPng(64, 64, 0x2080C0FF));
  const test::CliRun run = test::RunCli({"--hicolor", icons, source});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "mefa-pix-convert: Cannot create file \"" + AbsolutePathText(planted) + "\". " +
                         std::string(kFolderLinkNotFollowed) + ".\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
  RemoveDirectoryW(SystemPath(planted).c_str());
}

INSTANTIATE_TEST_SUITE_P(Links, HicolorBelowTheFolder,
                         testing::Values(PlantedLink{"SymbolicLink", MakeFolderLink},
                                         PlantedLink{"Junction", MakeJunction}),
                         [](const testing::TestParamInfo<PlantedLink>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mefa
