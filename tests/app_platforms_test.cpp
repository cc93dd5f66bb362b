// The app platforms' folder forms read back: every file at its size,
// opaque where a store demands it, the adaptive icon's picture inside the
// safe zone and its monochrome layer of the foreground's shape, the XML
// and Contents.json naming files that exist, the options each form takes,
// and no output replacing a source.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/app_icons.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "formats/png.h"
#include "support/cli_run.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::CliRun;
using test::RunCli;
using test::TempDir;

// An opaque square of one colour with, inside it, a transparent hole:
// every edge of the picture is opaque, so where it lies shows.
Bytes Block(std::uint32_t side, std::uint32_t rgba = 0xC04020FF) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side, rgba);
  for (std::uint32_t y = side / 3; y < side / 2; ++y) {
    for (std::uint32_t x = side / 3; x < side / 2; ++x) pixels[y * side + x] = 0;
  }
  return test::RgbaPng(side, side, pixels);
}

Picture ReadPng(const std::filesystem::path& path) {
  const Bytes bytes = test::ReadFileBytes(path.string());
  MemorySource source(bytes);
  return DecodePng(source, kIconSetLimits);
}

const std::uint8_t* Pixel(const Picture& p, int x, int y) { return p.Row(y).data() + 4 * static_cast<std::size_t>(x); }

bool AllOpaque(const Picture& p) {
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      if (Pixel(p, x, y)[3] != 255) return false;
    }
  }
  return true;
}

// The smallest rectangle holding every pixel with any alpha: x, y, width, height.
std::vector<int> DrawnBox(const Picture& p) {
  int left = p.Width(), top = p.Height(), right = -1, bottom = -1;
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      if (Pixel(p, x, y)[3] == 0) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

std::vector<std::string> FilesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

#ifndef _WIN32
// A Python check over a folder, as a platform's own tools would read it.
void CheckWithPython(const std::string& script, const std::string& folder) {
  const std::string command = "/usr/bin/python3 -c '" + script + "' '" + folder + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
#endif

TEST(Iconset, TheTenFilesAtTheirSizesNamedForTheSource) {
  TempDir dir;
  const std::string master = dir.Write("My App.png", Block(600));
  const CliRun run = RunCli({"--iconset", dir.File("mac"), master});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Enlarged, as larger than the picture (600 x 600): 1024."), std::string::npos) << run.out;
  const std::filesystem::path set = dir.path() / "mac" / "My App.iconset";
  const int sides[] = {16, 32, 32, 64, 128, 256, 256, 512, 512, 1024};
  std::vector<std::string> expected(std::begin(kIconsetFiles), std::end(kIconsetFiles));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesUnder(set), expected);
  for (std::size_t i = 0; i < std::size(sides); ++i) {
    const Picture picture = ReadPng(set / kIconsetFiles[i]);
    EXPECT_EQ(picture.Width(), sides[i]) << kIconsetFiles[i];
    EXPECT_EQ(picture.Height(), sides[i]) << kIconsetFiles[i];
  }
}

struct AndroidLayer {
  const char* density;
  int launcher;
  int layer;
};
constexpr AndroidLayer kAndroid[] = {
    {"mdpi", 48, 108}, {"hdpi", 72, 162}, {"xhdpi", 96, 216}, {"xxhdpi", 144, 324}, {"xxxhdpi", 192, 432}};

TEST(AndroidRes, EveryDensityTheSafeZoneAndTheMonochromeLayersShape) {
  struct Case {
    std::vector<std::string> options;
    // The picture's side in a 108 px layer, and the same rule at every density.
    std::function<int(int layer)> picture_side;
  };
  const Case cases[] = {
      {{}, [](int layer) { return (layer * 66 + 54) / 108; }},
      {{"--pad", "10"}, [](int layer) { return layer - 2 * ((layer * 10 + 50) / 100); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string master = dir.Write("logo.png", Block(600));
    std::vector<std::string> arguments{"--android", dir.File("res")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(master);
    const CliRun run = RunCli(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(R"(android:icon="@mipmap/ic_launcher" android:roundIcon="@mipmap/ic_launcher_round")"),
              std::string::npos)
        << run.out;
    const std::filesystem::path res = dir.path() / "res";
    EXPECT_EQ(FilesUnder(res).size(), 24u);
    for (const AndroidLayer& d : kAndroid) {
      const std::filesystem::path mipmap = res / (std::string("mipmap-") + d.density);
      const Picture launcher = ReadPng(mipmap / "ic_launcher.png");
      EXPECT_EQ(launcher.Width(), d.launcher) << d.density;
      EXPECT_TRUE(AllOpaque(launcher)) << d.density;
      // The round icon: the same inside its circle, nothing in the corners.
      const Picture round = ReadPng(mipmap / "ic_launcher_round.png");
      EXPECT_EQ(round.Width(), d.launcher);
      EXPECT_EQ(Pixel(round, 0, 0)[3], 0);
      EXPECT_EQ(Pixel(round, d.launcher - 1, d.launcher - 1)[3], 0);
      EXPECT_EQ(Pixel(round, d.launcher / 2, 1)[3], 255);
      EXPECT_EQ(std::vector<std::uint8_t>(Pixel(round, d.launcher / 2, d.launcher / 2), Pixel(round, d.launcher / 2, d.launcher / 2) + 4),
                std::vector<std::uint8_t>(Pixel(launcher, d.launcher / 2, d.launcher / 2), Pixel(launcher, d.launcher / 2, d.launcher / 2) + 4));

      const Picture foreground = ReadPng(mipmap / "ic_launcher_foreground.png");
      ASSERT_EQ(foreground.Width(), d.layer);
      const int side = c.picture_side(d.layer);
      const int margin = (d.layer - side) / 2;
      EXPECT_EQ(DrawnBox(foreground), (std::vector<int>{margin, margin, side, side})) << d.density;
      const Picture monochrome = ReadPng(mipmap / "ic_launcher_monochrome.png");
      ASSERT_EQ(monochrome.Width(), d.layer);
      for (int y = 0; y < d.layer; ++y) {
        for (int x = 0; x < d.layer; ++x) {
          ASSERT_EQ(Pixel(monochrome, x, y)[3], Pixel(foreground, x, y)[3]) << d.density << " " << x << "," << y;
          if (Pixel(monochrome, x, y)[3] != 0) {
            ASSERT_EQ(Pixel(monochrome, x, y)[0], 255);
          }
        }
      }
    }
    const Picture store = ReadPng(res / "ic_launcher-playstore.png");
    EXPECT_EQ(store.Width(), 512);
    EXPECT_TRUE(AllOpaque(store));
#ifndef _WIN32
    // Every drawable the adaptive icons name exists, at every density.
    CheckWithPython(
        "import os, sys, xml.etree.ElementTree as E; r = sys.argv[1]; a = \"{http://schemas.android.com/apk/res/android}\"\n"
        "for n in (\"ic_launcher\", \"ic_launcher_round\"):\n"
        "  t = E.parse(r + \"/mipmap-anydpi-v26/\" + n + \".xml\").getroot(); assert t.tag == \"adaptive-icon\"\n"
        "  layers = {c.tag: c.get(a + \"drawable\") for c in t}\n"
        "  assert sorted(layers) == [\"background\", \"foreground\", \"monochrome\"], layers\n"
        "  for tag, ref in layers.items():\n"
        "    kind, name = ref[1:].split(\"/\")\n"
        "    if kind == \"color\":\n"
        "      c = E.parse(r + \"/values/\" + name + \".xml\").getroot().find(\"color\")\n"
        "      assert c.get(\"name\") == name and c.text == \"#FFFFFF\", c.text\n"
        "    else:\n"
        "      for d in (\"mdpi\", \"hdpi\", \"xhdpi\", \"xxhdpi\", \"xxxhdpi\"):\n"
        "        assert os.path.exists(r + \"/mipmap-\" + d + \"/\" + name + \".png\"), (d, name)\n",
        res.string());
#endif
  }
}

TEST(AndroidRes, ABackgroundPictureAndAMonochromePictureBecomeTheirLayers) {
  TempDir dir;
  const std::string master = dir.Write("logo.png", Block(300));
  const std::string under = dir.Write("under.png", Block(300, 0x2040C0FF));
  // A small disc: the themed icon's shape is its own, not the logo's.
  std::vector<std::uint32_t> disc(100 * 100, 0);
  for (int y = 40; y < 60; ++y) {
    for (int x = 40; x < 60; ++x) disc[static_cast<std::size_t>(y) * 100 + x] = 0x000000FF;
  }
  const std::string shape = dir.Write("shape.png", test::RgbaPng(100, 100, disc));
  const CliRun run = RunCli({"--android", dir.File("res"), "--android-background", under, "--monochrome", shape,
                             "--background", "black", master});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::filesystem::path res = dir.path() / "res";
  EXPECT_FALSE(std::filesystem::exists(res / "values"));
  const Picture background = ReadPng(res / "mipmap-xxxhdpi/ic_launcher_background.png");
  EXPECT_EQ(background.Width(), 432);
  EXPECT_TRUE(AllOpaque(background));  // the picture's hole shows the --background colour
  EXPECT_EQ(Pixel(background, 0, 0)[0], 0xC0);
  const Picture monochrome = ReadPng(res / "mipmap-xxxhdpi/ic_launcher_monochrome.png");
  const int side = (432 * 66 + 54) / 108;
  const int margin = (432 - side) / 2;
  const std::vector<int> box = DrawnBox(monochrome);
  // Enlarged smoothly: its edge spreads by a few pixels.
  EXPECT_NEAR(box[0], margin + side * 40 / 100, 4);
  EXPECT_NEAR(box[2], side * 20 / 100, 8);
  EXPECT_EQ(Pixel(monochrome, 216, 216)[0], 255);
  const Bytes xml = test::ReadFileBytes((res / "mipmap-anydpi-v26/ic_launcher.xml").string());
  EXPECT_NE(std::string(xml.begin(), xml.end()).find("@mipmap/ic_launcher_background"), std::string::npos);
}

TEST(IosAppIcon, TheOpaqueIconItsAppearancesAndContentsJson) {
  TempDir dir;
  const std::string master = dir.Write("logo.png", Block(600));
  const CliRun run = RunCli({"--ios", dir.File("Assets.xcassets"), "--pad", "10", master});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("The picture has transparency, which the App Store refuses in an app icon: the 1024 icon is "
                         "put on white."),
            std::string::npos)
      << run.out;
  const std::filesystem::path set = dir.path() / "Assets.xcassets/AppIcon.appiconset";
  EXPECT_EQ(FilesUnder(set), (std::vector<std::string>{"AppIcon-1024-dark.png", "AppIcon-1024-tinted.png",
                                                       "AppIcon-1024.png", "Contents.json"}));
  const Picture icon = ReadPng(set / "AppIcon-1024.png");
  EXPECT_EQ(icon.Width(), 1024);
  EXPECT_TRUE(AllOpaque(icon));
  EXPECT_EQ(Pixel(icon, 0, 0)[0], 255);
  const Picture dark = ReadPng(set / "AppIcon-1024-dark.png");
  EXPECT_EQ(Pixel(dark, 0, 0)[3], 0);
  EXPECT_EQ(Pixel(dark, 512, 900)[3], 255);
  const Picture tinted = ReadPng(set / "AppIcon-1024-tinted.png");
  EXPECT_EQ(Pixel(tinted, 0, 0)[3], 0);
  const std::uint8_t* grey = Pixel(tinted, 512, 900);
  EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2] && grey[3] == 255) << int(grey[0]) << " " << int(grey[2]);

  // An opaque picture says nothing; the older sizes each at points x scale.
  const std::string full = dir.Write("full.png", test::RgbaPng(64, 64, std::vector<std::uint32_t>(64 * 64, 0x2040C0FF)));
  const CliRun older = RunCli({"--ios", dir.File("older"), "--ios-all-sizes", full});
  ASSERT_EQ(older.status, 0) << older.err;
  EXPECT_EQ(older.out.find("transparency"), std::string::npos) << older.out;
  const std::filesystem::path older_set = dir.path() / "older/AppIcon.appiconset";
  EXPECT_EQ(FilesUnder(older_set).size(), 18u);
  const Picture ipad_pro = ReadPng(older_set / "AppIcon-83.5@2x.png");
  EXPECT_EQ(ipad_pro.Width(), 167);
  EXPECT_TRUE(AllOpaque(ipad_pro));
#ifndef _WIN32
  // Contents.json names every file there, each at its size and scale.
  const std::string check =
      "import json, os, struct, sys; d = sys.argv[1]; m = json.load(open(d + \"/Contents.json\"))\n"
      "names = set()\n"
      "for i in m[\"images\"]:\n"
      "  f = open(d + \"/\" + i[\"filename\"], \"rb\").read(24); w, h = struct.unpack(\">II\", f[16:24])\n"
      "  points = float(i[\"size\"].split(\"x\")[0]); scale = int(i.get(\"scale\", \"1x\")[:-1])\n"
      "  assert w == h == int(points * scale + 0.5), (i, w)\n"
      "  names.add(i[\"filename\"])\n"
      "looks = {i[\"filename\"]: i[\"appearances\"][0][\"value\"] for i in m[\"images\"] if \"appearances\" in i}\n"
      "assert looks == {\"AppIcon-1024-dark.png\": \"dark\", \"AppIcon-1024-tinted.png\": \"tinted\"}, looks\n"
      "assert names == set(os.listdir(d)) - {\"Contents.json\"}, names\n"
      "assert m[\"info\"][\"version\"] == 1\n";
  CheckWithPython(check, set.string());
  CheckWithPython(check, older_set.string());
#endif
}

TEST(MsixImages, EveryTargetSizeUnplatedAndLightAndEveryTileAtEveryScale) {
  TempDir dir;
  const std::string master = dir.Write("logo.png", Block(600));
  const std::string light = dir.Write("light.png", Block(600, 0x102030FF));
  const CliRun run = RunCli({"--msix", dir.File("package"), "--background", "navy", "--light", light, master});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(R"(Square150x150Logo="Images\Square150x150Logo.png")"), std::string::npos) << run.out;
  const std::filesystem::path images = dir.path() / "package/Images";
  EXPECT_EQ(FilesUnder(images).size(), 72u);
  // The folder named as the platform writes paths (no "package/Images" on Windows).
  std::filesystem::path named = dir.path() / "package" / "Images";
  EXPECT_NE(run.out.find("saved in: " + named.make_preferred().string() + " (72 files)."), std::string::npos) << run.out;
  for (const int size : kMsixTargetSizes) {
    const std::string base = "Square44x44Logo.targetsize-" + std::to_string(size);
    const Picture plated = ReadPng(images / (base + ".png"));
    const Picture unplated = ReadPng(images / (base + "_altform-unplated.png"));
    const Picture lighter = ReadPng(images / (base + "_altform-lightunplated.png"));
    for (const Picture* p : {&plated, &unplated, &lighter}) EXPECT_EQ(p->Width(), size) << base;
    EXPECT_TRUE(AllOpaque(plated)) << base;  // on navy
    // Unplated: the picture as it is, its hole see-through; the light one is --light's.
    EXPECT_EQ(Pixel(unplated, size * 2 / 5, size * 2 / 5)[3], 0) << base;
    EXPECT_EQ(Pixel(unplated, 0, 0)[2], 0xC0) << base;
    EXPECT_EQ(Pixel(lighter, 0, 0)[2], 0x10) << base;
  }
  struct Tile {
    const char* name;
    int scale;
    int width;
    int height;
  };
  const Tile tiles[] = {{"Square44x44Logo", 125, 55, 55},    {"Square71x71Logo", 125, 89, 89},
                        {"Square71x71Logo", 150, 107, 107},  {"Square150x150Logo", 125, 188, 188},
                        {"Wide310x150Logo", 100, 310, 150},  {"Wide310x150Logo", 125, 388, 188},
                        {"Wide310x150Logo", 400, 1240, 600}, {"Square310x310Logo", 400, 1240, 1240},
                        {"StoreLogo", 125, 63, 63},          {"StoreLogo", 400, 200, 200}};
  for (const Tile& tile : tiles) {
    const Picture picture = ReadPng(images / (std::string(tile.name) + ".scale-" + std::to_string(tile.scale) + ".png"));
    EXPECT_EQ(picture.Width(), tile.width) << tile.name << tile.scale;
    EXPECT_EQ(picture.Height(), tile.height) << tile.name << tile.scale;
    EXPECT_TRUE(AllOpaque(picture)) << tile.name;
  }
  // The wide tile: the picture in the middle, the background either side.
  const Picture wide = ReadPng(images / "Wide310x150Logo.scale-100.png");
  EXPECT_EQ(std::vector<std::uint8_t>(Pixel(wide, 10, 75), Pixel(wide, 10, 75) + 3), (std::vector<std::uint8_t>{0x80, 0, 0}));
  EXPECT_EQ(Pixel(wide, 155, 140)[2], 0xC0);
  // The largest tile holds the picture at 1024, centred.
  const Picture large = ReadPng(images / "Square310x310Logo.scale-400.png");
  EXPECT_EQ(Pixel(large, 107, 620)[2], 0);
  EXPECT_EQ(Pixel(large, 108, 620)[2], 0xC0);
}

TEST(AppPlatforms, OptionsEachFormTakesAndWhatItRefuses) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case cases[] = {
      {{"--android"}, "--android needs a folder"},
      {{"--android", "res"}, "--android takes one source picture"},
      {{"--android", "res", "a.png", "b.png"}, "--android takes one source picture"},
      {{"--android", "res", "--ios", "ios", "a.png"}, "--android does not go with --ios"},
      {{"--msix", "pkg", "--sizes", "16", "a.png"}, "--msix chooses its own files"},
      {{"--iconset", "mac", "--favicon", "site", "a.png"}, "--iconset chooses its own files"},
      {{"--ios", "ios", "--monochrome", "m.png", "a.png"}, "--monochrome goes with --android"},
      {{"--android", "res", "--dark", "d.png", "a.png"}, "--dark goes with --ios"},
      {{"--msix", "pkg", "--ios-all-sizes", "a.png"}, "--ios-all-sizes goes with --ios"},
      {{"--light", "l.png", "a.png"}, "--light goes with --msix"},
      {{"--android-background"}, "--android-background needs a picture"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

#ifndef _WIN32
TEST(AppPlatforms, NamesInTheStatusLinesAreEscaped) {
  TempDir dir;
  const std::string master = dir.Write("lo\ngo.png", Block(64));
  for (const char* option : {"--iconset", "--android", "--ios", "--msix"}) {
    const CliRun run = RunCli({option, dir.File(std::string("out\x1b[2J") + option), master});
    ASSERT_EQ(run.status, 0) << option << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << option << run.out;
    EXPECT_NE(run.out.find(std::string("out\\x1b[2J") + option), std::string::npos) << option << run.out;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("out\x1b[2J--iconset/lo\ngo.iconset/icon_16x16.png")));
  const CliRun iconset = RunCli({"--iconset", dir.File("mac"), master});
  EXPECT_NE(iconset.out.find("lo\\ngo.iconset"), std::string::npos) << iconset.out;
}
#endif

TEST(AppPlatforms, NoOutputReplacesASourceAndAPictureThatFailsWritesNothing) {
  struct Case {
    std::vector<std::string> options;
    const char* source;  // inside the output folder, where the form writes
  };
  const Case cases[] = {
      {{"--android"}, "mipmap-mdpi/ic_launcher.png"},
      {{"--msix"}, "Images/StoreLogo.scale-100.png"},
      {{"--ios"}, "AppIcon.appiconset/AppIcon-1024.png"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(std::filesystem::path(dir.File("out/" + std::string(c.source))).parent_path());
    const Bytes picture = Block(64);
    const std::string source = dir.Write("out/" + std::string(c.source), picture);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(dir.File("out"));
    arguments.push_back(source);
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 1) << c.source;
    EXPECT_NE(run.err.find("would replace its own source"), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFileBytes(source), picture) << c.source;
  }
  // A --light picture the set would write over is a source too.
  TempDir dir;
  const std::string master = dir.Write("logo.png", Block(64));
  std::filesystem::create_directories(dir.path() / "pkg/Images");
  const std::string light = dir.Write("pkg/Images/Square44x44Logo.targetsize-16_altform-lightunplated.png", Block(64));
  const CliRun run = RunCli({"--msix", dir.File("pkg"), "--light", light, master});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(test::ReadFileBytes(light), Block(64));

  // A source that is no picture: said, and no folder made.
  const std::string broken = dir.Write("broken.png", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0});
  for (const char* option : {"--iconset", "--android", "--ios", "--msix"}) {
    const CliRun failed = RunCli({option, dir.File(std::string("none") + option), broken});
    EXPECT_EQ(failed.status, 1) << option;
    EXPECT_FALSE(failed.err.empty()) << option;
    EXPECT_FALSE(std::filesystem::exists(dir.File(std::string("none") + option))) << option;
  }
}

}  // namespace
}  // namespace mefa
