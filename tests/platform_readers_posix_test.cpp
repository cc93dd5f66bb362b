// The platform readers on what we write: Pillow reads every .cur and .icns
// and sees our own reader's pixels (Pillow skips ic04 and ic05, which our
// reader and the ARGB tests check).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "formats/svg_module_loader.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

int Convert(const std::vector<std::string>& arguments) {
  return RunConvertCli(arguments, [](std::string_view) {}, [](std::string_view text) { ADD_FAILURE() << text; });
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Colours, alphas from 0 to 255, and fully transparent pixels with colour.
Bytes Master(std::uint32_t side) {
  std::vector<std::uint32_t> rgba(static_cast<std::size_t>(side) * side);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint32_t alpha = (x + y) % 5 == 0 ? 0 : (x * 7 + y * 3) % 256;
      rgba[y * side + x] = (x * 255 / side) << 24 | (y * 255 / side) << 16 | ((x ^ y) & 255) << 8 | alpha;
    }
  }
  return test::RgbaPng(side, side, rgba);
}

void ReadWithPillow(const std::string& file, const std::string& folder) {
  const std::string command = "/usr/bin/python3 " + Quoted(MEFA_PLATFORM_READERS_SCRIPT) + " " + Quoted(file) + " " +
                              Quoted(folder);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(PlatformReaders, PillowSeesOurPixelsInEveryIcnsElement) {
  TempDir dir;
  const std::string master = dir.Write("master.png", Master(1100));
  const std::string icns = dir.File("app.icns");
  ASSERT_EQ(Convert({"--sizes", "mac", "-o", icns, master}), 0);
  const std::filesystem::path seen = dir.path() / "pillow";
  std::filesystem::create_directory(seen);
  ReadWithPillow(icns, seen.string());
  const auto ours = test::IcnsElements(test::ReadFileBytes(icns));
  std::set<std::string> read_by_pillow;
  for (const auto& file : std::filesystem::directory_iterator(seen)) {
    const std::string type = file.path().stem().string();
    read_by_pillow.insert(type);
    const Picture& picture = ours.at(type);
    const Bytes rgba = test::ReadFileBytes(file.path().string());
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(picture.Width()) * picture.Height() * 4) << type;
    int largest = 0;
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        const std::uint8_t* bgra = picture.Row(y).data() + 4 * x;
        const std::uint8_t* theirs = rgba.data() + (static_cast<std::size_t>(y) * picture.Width() + x) * 4;
        for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(int{bgra[2 - c]} - int{theirs[c]}));
        largest = std::max(largest, std::abs(int{bgra[3]} - int{theirs[3]}));
      }
    }
    EXPECT_EQ(largest, 0) << type;
  }
  EXPECT_EQ(read_by_pillow, (std::set<std::string>{"ic07", "ic08", "ic09", "ic10", "ic11", "ic12", "ic13", "ic14"}));
}

TEST(PlatformReaders, PillowSeesOurPixelsInEveryCursorSize) {
  TempDir dir;
  const std::string master = dir.Write("master.png", Master(200));
  for (const int side : {32, 48, 64, 96, 128}) {
    const std::string cursor = dir.File("pointer-" + std::to_string(side) + ".cur");
    ASSERT_EQ(Convert({"--sizes", std::to_string(side), "--hotspot", "5,7", "-o", cursor, master}), 0);
    const std::filesystem::path seen = dir.path() / ("pillow-" + std::to_string(side));
    std::filesystem::create_directory(seen);
    ReadWithPillow(cursor, seen.string());
    const auto entries = test::IconEntries(test::ReadFileBytes(cursor));
    const Picture& ours = entries.at(side);
    const Bytes rgb = test::ReadFileBytes((seen / ("cur-" + std::to_string(side) + ".rgb")).string());
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(side) * side * 3);
    int largest = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const std::uint8_t* bgra = ours.Row(y).data() + 4 * x;
        for (int c = 0; c < 3; ++c) {
          largest = std::max(largest, std::abs(int{bgra[2 - c]} - int{rgb[(static_cast<std::size_t>(y) * side + x) * 3 + c]}));
        }
      }
    }
    EXPECT_EQ(largest, 0) << side;
  }
}

#ifdef MEFA_SVG_MODULE_PATH
constexpr std::string_view kLogoSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><circle cx="50" cy="50" r="40" fill="#c04020"/></svg>)";

// From an SVG: every .icns element, the favicon set with icon.svg as the
// file's bytes and a manifest Python's json reads, and the theme folders
// with 512 and scalable.
TEST(PlatformReaders, AnSvgGivesEveryFormItsFiles) {
  OverrideSvgModulePath(MEFA_SVG_MODULE_PATH);
  TempDir dir;
  const std::string svg = dir.Write("logo.svg", Bytes(kLogoSvg.begin(), kLogoSvg.end()));
  ASSERT_EQ(Convert({"--sizes", "mac", "-o", dir.File("app.icns"), svg}), 0);
  EXPECT_EQ(test::IcnsElements(test::ReadFileBytes(dir.File("app.icns"))).size(), 10u);

  ASSERT_EQ(Convert({"--favicon", dir.File("site"), svg}), 0);
  EXPECT_EQ(test::ReadFileBytes(dir.File("site/icon.svg")), Bytes(kLogoSvg.begin(), kLogoSvg.end()));
  const std::string check =
      "/usr/bin/python3 -c 'import json, os, sys; d = sys.argv[1]; m = json.load(open(d + \"/site.webmanifest\"));"
      " names = [i[\"src\"] for i in m[\"icons\"]];"
      " assert names == [\"icon.svg\", \"icon-192.png\", \"icon-512.png\", \"icon-maskable-512.png\"], names;"
      " assert all(os.path.exists(d + \"/\" + n) for n in names);"
      " assert [i[\"purpose\"] for i in m[\"icons\"]][-1] == \"maskable\"' " +
      Quoted(dir.File("site"));
  EXPECT_EQ(std::system(check.c_str()), 0) << check;

  ASSERT_EQ(Convert({"--hicolor", dir.File("share"), svg}), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("share/hicolor/512x512/apps/logo.png")));
  EXPECT_EQ(test::ReadFileBytes(dir.File("share/hicolor/scalable/apps/logo.svg")), Bytes(kLogoSvg.begin(), kLogoSvg.end()));

  // The app platforms' forms: every file drawn, and the largest ones too.
  struct Form {
    const char* option;
    const char* folder;
    std::size_t files;
    const char* largest;
  };
  for (const Form& form : {Form{"--iconset", "mac", 10, "mac/logo.iconset/icon_512x512@2x.png"},
                           Form{"--android", "res", 24, "res/ic_launcher-playstore.png"},
                           Form{"--ios", "ios", 4, "ios/AppIcon.appiconset/AppIcon-1024.png"},
                           Form{"--msix", "msix", 72, "msix/Images/Square310x310Logo.scale-400.png"}}) {
    ASSERT_EQ(Convert({form.option, dir.File(form.folder), svg}), 0) << form.option;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / form.folder)) {
      files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, form.files) << form.option;
    EXPECT_TRUE(std::filesystem::exists(dir.File(form.largest))) << form.largest;
  }
}
#endif

}  // namespace
}  // namespace mefa
