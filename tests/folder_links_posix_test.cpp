// Links planted below the folder a set is written into: each folder on the
// way is made and opened from the one above it, and a link there is
// followed only when it is the user's own, every hop checked. Other users'
// links are made by root, by handing the link to another uid.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "save/replace_file.h"
#include "support/cli_run.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ReadFileBytes;
using test::TempDir;

constexpr uid_t kOtherUser = 12345;
const Bytes kOld = {'o', 'l', 'd'};

// Every entry below `folder`, relative and sorted; folders end in "/".
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory() && !entry.is_symlink()) name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void GiveToOtherUser(const fs::path& link) {
  ASSERT_EQ(lchown(link.c_str(), kOtherUser, kOtherUser), 0) << link << ": " << std::strerror(errno);
}

// The project: share/icons, where --hicolor writes, and beside it a
// private folder of the user's own, where nothing may land.
struct Project {
  fs::path icons;
  fs::path private_folder;
};

struct PlantedLink {
  const char* name;
  bool other_users;  // the link is handed to another uid: needs root
  // Plants the links; the theme folder is icons/hicolor.
  void (*plant)(const Project& project);
  // The folder the message names, relative to icons; empty: the set is written.
  const char* refused;
  std::string_view reason;
  // What the private folder holds afterwards.
  std::vector<std::string> private_tree;
};

void PrintTo(const PlantedLink& row, std::ostream* os) { *os << row.name; }

const std::vector<std::string> kSixSizes = {
    "16x16/", "16x16/apps/", "16x16/apps/logo.png", "22x22/", "22x22/apps/", "22x22/apps/logo.png",
    "24x24/", "24x24/apps/", "24x24/apps/logo.png", "32x32/", "32x32/apps/", "32x32/apps/logo.png",
    "48x48/", "48x48/apps/", "48x48/apps/logo.png", "64x64/", "64x64/apps/", "64x64/apps/logo.png"};

const PlantedLink kPlantedLinks[] = {
    {"AnotherUsersLinkAsTheThemeFolder", true,
     [](const Project& p) {
       fs::create_symlink(p.private_folder, p.icons / "hicolor");
       GiveToOtherUser(p.icons / "hicolor");
     },
     "hicolor", kForeignLinkNotFollowed, {"logo.png"}},
    {"AnotherUsersLinkAsASizeFolder", true,
     [](const Project& p) {
       fs::create_directories(p.icons / "hicolor");
       fs::create_directories(p.private_folder / "apps");
       fs::create_symlink(p.private_folder, p.icons / "hicolor/48x48");
       GiveToOtherUser(p.icons / "hicolor/48x48");
     },
     "hicolor/48x48", kForeignLinkNotFollowed, {"apps/", "logo.png"}},
    {"AnotherUsersLinkAsAnAppsFolder", true,
     [](const Project& p) {
       fs::create_directories(p.icons / "hicolor/48x48");
       fs::create_symlink(p.private_folder, p.icons / "hicolor/48x48/apps");
       GiveToOtherUser(p.icons / "hicolor/48x48/apps");
     },
     "hicolor/48x48/apps", kForeignLinkNotFollowed, {"logo.png"}},
    // The user's own link whose text passes through another user's.
    {"AnotherUsersLinkInsideTheUsersOwn", true,
     [](const Project& p) {
       fs::create_symlink(p.private_folder.parent_path(), p.icons / "hop");
       GiveToOtherUser(p.icons / "hop");
       fs::create_symlink("hop/" + p.private_folder.filename().string(), p.icons / "hicolor");
     },
     "hicolor", kForeignLinkNotFollowed, {"logo.png"}},
    {"ALinkThatLeadsNowhere", false,
     [](const Project& p) { fs::create_symlink(p.private_folder / "gone", p.icons / "hicolor"); }, "hicolor",
     kLinkLeadsNowhere, {"logo.png"}},
    // The user's own links are the user's choice, as for a single icon.
    {"TheUsersOwnLinkIsFollowed", false,
     [](const Project& p) { fs::create_symlink(p.private_folder, p.icons / "hicolor"); }, "", {},
     [] {
       std::vector<std::string> tree = kSixSizes;
       tree.push_back("logo.png");
       std::sort(tree.begin(), tree.end());
       return tree;
     }()},
};

class HicolorBelowTheFolder : public testing::TestWithParam<PlantedLink> {};

TEST_P(HicolorBelowTheFolder, FollowsOnlyTheUsersOwnLinks) {
  const PlantedLink& row = GetParam();
  if (row.other_users && geteuid() != 0) GTEST_SKIP() << "needs root to hand a link to another user";
  TempDir dir;
  const Project project{dir.path() / "proj/share/icons", dir.path() / "root-only"};
  fs::create_directories(project.icons);
  fs::create_directory(project.private_folder);
  fs::permissions(project.private_folder, fs::perms::owner_all, fs::perm_options::replace);
  const std::string kept = dir.Write("root-only/logo.png", kOld);
  row.plant(project);
  if (HasFatalFailure()) return;
  const std::string source = dir.Write("logo.png", test::SolidRgbaPng(64, 64, 0x2080C0FF));

  const test::CliRun run = test::RunCli({"--hicolor", project.icons.string(), source});
  if (std::string(row.refused).empty()) {
    EXPECT_EQ(run.status, 0) << run.err;
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "mefa-pix-convert: Cannot create file \"" + (project.icons / row.refused).string() + "\". " +
                           std::string(row.reason) + ".\n");
  }
  EXPECT_EQ(Tree(project.private_folder), row.private_tree);
  EXPECT_EQ(ReadFileBytes(kept), kOld);
}

INSTANTIATE_TEST_SUITE_P(Links, HicolorBelowTheFolder, testing::ValuesIn(kPlantedLinks),
                         [](const testing::TestParamInfo<PlantedLink>& row) { return std::string(row.param.name); });

// The folder the user typed is the user's: the system follows any link in
// it, whoever made it, as before.
TEST(HicolorBelowTheFolder, TheTypedFolderIsResolvedAsTyped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a link to another user";
  TempDir dir;
  fs::create_directories(dir.path() / "real/icons");
  fs::create_symlink(dir.path() / "real", dir.path() / "typed");
  GiveToOtherUser(dir.path() / "typed");
  if (HasFatalFailure()) return;
  const std::string source = dir.Write("logo.png", test::SolidRgbaPng(64, 64, 0x2080C0FF));
  for (const char* form : {"--hicolor", "--favicon"}) {
    const test::CliRun run = test::RunCli({form, (dir.path() / "typed/icons").string(), source});
    EXPECT_EQ(run.status, 0) << form << ": " << run.err;
  }
  EXPECT_TRUE(fs::exists(dir.path() / "real/icons/hicolor/64x64/apps/logo.png"));
  EXPECT_TRUE(fs::exists(dir.path() / "real/icons/favicon.ico"));
}

// Every other form that lays out folders goes through the same walk: a
// link of another user's where one of its folders goes writes nothing of
// the set, there or anywhere else.
TEST(FolderFormsBelowTheFolder, FollowNoOtherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a link to another user";
  const struct {
    const char* form;
    const char* folder;
  } rows[] = {
      {"--android", "mipmap-hdpi"},
      {"--ios", "AppIcon.appiconset"},
      {"--msix", "Images"},
      {"--iconset", "logo.iconset"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.form);
    TempDir dir;
    const fs::path out = dir.path() / "out", private_folder = dir.path() / "root-only";
    fs::create_directories(out);
    fs::create_directory(private_folder);
    fs::create_symlink(private_folder, out / row.folder);
    GiveToOtherUser(out / row.folder);
    if (HasFatalFailure()) return;
    const std::string source = dir.Write("logo.png", test::SolidRgbaPng(64, 64, 0x2080C0FF));
    const test::CliRun run = test::RunCli({row.form, out.string(), source});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find(std::string(kForeignLinkNotFollowed)), std::string::npos) << run.err;
    EXPECT_TRUE(Tree(private_folder).empty());
    // Nothing of the set is in place: only the planted link and folders.
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      EXPECT_FALSE(entry.is_regular_file() && !entry.is_symlink()) << entry.path();
    }
  }
}

}  // namespace
}  // namespace mefa
