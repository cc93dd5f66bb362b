// One icon from several sources: which source gives each size, pictures
// drawn for a size kept bit for bit, the status line, a failing source
// writing nothing, -o with one source, and what one-image mode says of
// SVG and WebP names.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "convert/icon_from_sources.h"
#include "convert/picture_kind.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/paths.h"
#include "core/straight_bgra.h"
#include "formats/gif_or_png.h"
#include "formats/svg_module_loader.h"
#include "support/cli_run.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

TEST(ChooseSources, EachRuleInTurnAndTheFirstNamedOnATie) {
  const SourceShape svg{true, 0};
  const auto picture = [](int longer) { return SourceShape{false, longer}; };
  using Choice = std::vector<std::optional<std::size_t>>;
  const auto none = std::nullopt;
  struct Case {
    const char* what;
    std::vector<SourceShape> sources;
    std::vector<int> sizes;
    bool upscale;
    Choice chosen;
  };
  const Case cases[] = {
      {"drawn for the size beats the SVG, whatever the order", {svg, picture(16), picture(64)}, {16, 32, 48}, false,
       {1, 0, 0}},
      {"the SVG beats a larger picture", {picture(512), svg}, {32, 256}, false, {1, 1}},
      {"else the smallest larger picture", {picture(512), picture(64), picture(48)}, {16, 48, 60, 256}, false,
       {2, 2, 1, 0}},
      {"first named of equal pictures", {picture(64), picture(32), picture(64), picture(32)}, {32, 48, 16}, false,
       {1, 0, 1}},
      {"first named of two SVGs", {picture(20), svg, svg}, {16, 20}, false, {1, 0}},
      {"nothing larger, no upscaling", {picture(24), picture(20)}, {16, 20, 32}, false, {1, 1, none}},
      {"nothing larger, upscaling: the largest, first named", {picture(20), picture(24), picture(24)}, {32, 48}, true,
       {1, 1}},
      {"upscaling does not beat a larger picture", {picture(24), picture(40)}, {32}, true, {1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseSources(c.sources, c.sizes, c.upscale), c.chosen) << c.what;
  }
}

// Varied colours, a fully transparent but coloured corner.
Bytes Art(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::vector<std::uint32_t> rgba;
  for (std::uint32_t i = 0; i < width * height; ++i) {
    const std::uint32_t c = (i * 2654435761u + seed * 40503u) & 0xffffff00u;
    rgba.push_back(i == 0 ? c : c | 0x80u | (i & 0x7fu));
  }
  return test::RgbaPng(width, height, rgba);
}

// What a picture drawn for `size` must become: its pixels, centred.
Picture Placed(const Bytes& png, int size) {
  MemorySource source(png);
  const Picture straight = ToStraightBgra(DecodeGifOrPng(source, kIconSetLimits));
  Picture square(size, size, PixelLayout::kBgra32);
  const int left = (size - straight.Width()) / 2, top = (size - straight.Height()) / 2;
  for (int y = 0; y < straight.Height(); ++y) {
    for (int x = 0; x < straight.Width(); ++x) {
      const std::uint8_t* in = straight.Row(y).data() + 4 * x;
      if (in[3] == 0) continue;
      std::copy(in, in + 4, square.Row(top + y).data() + 4 * (left + x));
    }
  }
  return square;
}

std::uint32_t Middle(const Picture& square) {
  const std::uint8_t* p = square.Row(square.Height() / 2).data() + 4 * (square.Width() / 2);
  return std::uint32_t{p[2]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 8 | p[3];
}

class Sources : public ::testing::Test {
 protected:
  void TearDown() override { OverrideSvgModulePath(std::nullopt); }

  ConversionResult Convert(const std::vector<std::string>& paths, const std::vector<int>& sizes, bool upscale = false) {
    status_.clear();
    return ConvertSourcesToIcon(paths, dir_.File("app.ico"), {sizes, upscale},
                                [&](const std::string& text) { status_.push_back(text); });
  }
  std::map<int, Picture> Icon() const { return test::IconEntries(test::ReadFileBytes(dir_.File("app.ico"))); }

  TempDir dir_;
  std::vector<std::string> status_;
};

TEST_F(Sources, PicturesDrawnForASizeGoInBitForBitAndTheRestIsReduced) {
  const Bytes art16 = Art(16, 16, 1), art24 = Art(24, 12, 2);
  const std::string a = dir_.Write("a16.png", art16);
  const std::string b = dir_.Write("b24.png", art24);
  const std::string photo = dir_.Write("photo.png", test::SolidRgbaPng(300, 200, 0x20c040ffu));
  const std::string unused = dir_.Write("unused.png", test::SolidRgbaPng(400, 400, 0xffffffffu));
  ASSERT_EQ(Convert({a, photo, unused, b}, {16, 24, 32, 256}), ConversionResult::kConverted);
  const std::map<int, Picture> icon = Icon();
  ASSERT_EQ(icon.size(), 4u);
  EXPECT_EQ(test::LargestDifference(icon.at(16), Placed(art16, 16)), 0);
  EXPECT_EQ(test::LargestDifference(icon.at(24), Placed(art24, 24)), 0);
  EXPECT_EQ(Middle(icon.at(32)), 0x20c040ffu);
  EXPECT_EQ(Middle(icon.at(256)), 0x20c040ffu);
  ASSERT_EQ(status_.size(), 2u);
  EXPECT_EQ(status_[0], "Sizes by source: " + a + ": 16; " + photo + ": 32, 256; " + unused + ": none; " + b + ": 24.");
  EXPECT_EQ(status_[1], SuccessText(dir_.File("app.ico")));
}

TEST_F(Sources, FirstNamedWinsATie) {
  const std::string red = dir_.Write("red.png", test::SolidRgbaPng(16, 16, 0xff0000ffu));
  const std::string blue = dir_.Write("blue.png", test::SolidRgbaPng(16, 16, 0x0000ffffu));
  const std::string big_red = dir_.Write("big-red.png", test::SolidRgbaPng(64, 64, 0xff0000ffu));
  const std::string big_blue = dir_.Write("big-blue.png", test::SolidRgbaPng(64, 32, 0x0000ffffu));
  ASSERT_EQ(Convert({red, blue, big_red, big_blue}, {16, 32}), ConversionResult::kConverted);
  EXPECT_EQ(Middle(Icon().at(16)), 0xff0000ffu);
  EXPECT_EQ(Middle(Icon().at(32)), 0xff0000ffu);
  ASSERT_EQ(Convert({big_blue, blue, big_red, red}, {16, 32}), ConversionResult::kConverted);
  EXPECT_EQ(Middle(Icon().at(16)), 0x0000ffffu);
  EXPECT_EQ(Middle(Icon().at(32)), 0x0000ffffu);
}

TEST_F(Sources, SizesNoSourceCanGiveAreLeftOutOrUpscaled) {
  const std::string small = dir_.Write("small.png", test::SolidRgbaPng(8, 8, 0xff0000ffu));
  const std::string larger = dir_.Write("larger.png", test::SolidRgbaPng(12, 6, 0x00ff00ffu));
  ASSERT_EQ(Convert({small, larger}, {16, 32}), ConversionResult::kConverted);
  EXPECT_EQ(status_.at(0), "Left out, as larger than every picture: 16, 32. Written instead: 12.");
  ASSERT_EQ(Icon().size(), 1u);
  EXPECT_EQ(Middle(Icon().at(12)), 0x00ff00ffu);
  ASSERT_EQ(Convert({small, larger}, {16, 32}, true), ConversionResult::kConverted);
  EXPECT_EQ(status_.at(0), "Sizes by source: " + small + ": none; " + larger + ": 16, 32.");
  EXPECT_EQ(Icon().size(), 2u);
}

#ifdef MEFA_SVG_MODULE_PATH
TEST_F(Sources, AnSvgGivesEverySizeNoPictureWasDrawnFor) {
  OverrideSvgModulePath(MEFA_SVG_MODULE_PATH);
  const Bytes art16 = Art(16, 16, 3);
  const std::string a = dir_.Write("a16.png", art16);
  const std::string photo = dir_.Write("photo.png", test::SolidRgbaPng(512, 512, 0x20c040ffu));
  const std::string svg_text =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#0000ff"/></svg>)";
  const std::string svg = dir_.Write("logo.svg", Bytes(svg_text.begin(), svg_text.end()));
  ASSERT_EQ(Convert({photo, svg, a}, {16, 20, 48, 256}), ConversionResult::kConverted);
  const std::map<int, Picture> icon = Icon();
  EXPECT_EQ(test::LargestDifference(icon.at(16), Placed(art16, 16)), 0);
  for (const int size : {20, 48, 256}) EXPECT_EQ(Middle(icon.at(size)), 0x0000ffffu) << size;
  EXPECT_EQ(status_.at(0), "Sizes by source: " + photo + ": none; " + svg + ": 20, 48, 256; " + a + ": 16.");
}
#endif

#ifdef _WIN32
TEST_F(Sources, AnSvgOnWindowsSaysTheModuleIsMissing) {
  const std::string svg_text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"/>)";
  const std::string svg = dir_.Write("logo.svg", Bytes(svg_text.begin(), svg_text.end()));
  try {
    Convert({svg}, {16});
    ADD_FAILURE() << "converted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Message(), "SVG drawings need the SVG module, which this Windows build does not have");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("app.ico")));
}
#endif

TEST_F(Sources, AFailingSourceFailsTheIconAndWritesNothing) {
  const std::string good = dir_.Write("good.png", test::SolidRgbaPng(32, 32, 0xff0000ffu));
  const Bytes old{'o', 'l', 'd'};
  struct Case {
    const char* what;
    std::string path;
    std::string message;  // after "<path>: "; empty when it is a status line
    std::string status;
    ConversionResult result;
  };
  Bytes damaged = test::SolidRgbaPng(32, 32, 0);
  damaged.resize(damaged.size() - 30);
  const Case cases[] = {
      {"damaged", dir_.Write("damaged.png", damaged), "", "", ConversionResult::kConverted},
      {"missing", dir_.File("missing.png"), "Cannot open file \"" + dir_.File("missing.png") + "\".", "",
       ConversionResult::kConverted},
      {"over the limits", dir_.Write("huge.png", test::WithPngSize(test::SolidRgbaPng(1, 1, 0), 20000, 20000)), "",
       std::string(kSetRefusalText), ConversionResult::kRefused},
      {"none of our formats", dir_.Write("notes", Bytes{'h', 'i'}), "", std::string(kSetUnsupportedTypeText),
       ConversionResult::kUnsupportedType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("app.ico", old);
    if (c.status.empty()) {
      try {
        Convert({good, c.path}, {16, 32});
        ADD_FAILURE() << "converted";
      } catch (const Failure& failure) {
        EXPECT_TRUE(failure.Message().starts_with(c.path + ": " + c.message)) << failure.Message();
        EXPECT_GT(failure.Message().size(), c.path.size() + 2);
      }
    } else {
      EXPECT_EQ(Convert({good, c.path}, {16, 32}), c.result);
      EXPECT_EQ(status_, std::vector<std::string>{c.path + ": " + c.status});
    }
    EXPECT_EQ(test::ReadFileBytes(dir_.File("app.ico")), old);
  }
}

using test::CliRun;
using test::RunCli;

// One source, whatever its framing and form: -o changes only the icon's
// name, also when a size is the picture's own (which among several sources
// would take it unscaled).
TEST(SourcesCli, OutputWithOneSourceOnlyNamesTheIcon) {
  TempDir dir;
  // 40 × 30 with a transparent border of 3 px, for --trim to cut.
  std::vector<std::uint32_t> rgba(40 * 30, 0);
  for (std::uint32_t y = 3; y < 27; ++y) {
    for (std::uint32_t x = 3; x < 37; ++x) rgba[y * 40 + x] = (x * 2654435761u + y * 40503u) | 0xC0u;
  }
  const std::string picture = dir.Write("pic.png", test::RgbaPng(40, 30, rgba));
  std::filesystem::create_directory(dir.path() / "out");
  const std::vector<std::vector<std::string>> framings{
      {}, {"--trim"}, {"--pad", "10"}, {"--background", "navy"}, {"--trim", "--pad", "20", "--background", "#ff000080"}};
  for (const std::string form : {"ico", "cur"}) {
    for (const std::string sizes : {"16,32,48,64", "48,64", "16,40", "40"}) {
      for (const std::vector<std::string>& framing : framings) {
        std::vector<std::string> options{"--sizes", sizes};
        options.insert(options.end(), framing.begin(), framing.end());
        if (form == "cur") options.insert(options.end(), {"--hotspot", "5,7"});
        SCOPED_TRACE(testing::PrintToString(options) + " " + form);
        std::vector<std::string> beside_arguments = options;
        beside_arguments.insert(beside_arguments.end(), {"--format", form, picture});
        std::vector<std::string> named_arguments = options;
        named_arguments.insert(named_arguments.end(), {"-o", dir.File("out/app." + form), picture});
        const CliRun beside = RunCli(beside_arguments);
        const CliRun named = RunCli(named_arguments);
        EXPECT_EQ(named.status, beside.status);
        EXPECT_EQ(named.err, beside.err);
        std::string expected = beside.out;
        // As the system writes the name out (on Windows with its own separators).
        const std::string beside_icon = dir.File("pic." + form);
        expected.replace(expected.find(beside_icon), beside_icon.size(), AbsolutePathText(dir.File("out/app." + form)));
        EXPECT_EQ(named.out, expected);
        EXPECT_EQ(test::ReadFileBytes(dir.File("out/app." + form)), test::ReadFileBytes(beside_icon));
      }
    }
  }
}

TEST(SourcesCli, FailingSourceIsNamedAndUsageIsChecked) {
  TempDir dir;
  const std::string good = dir.Write("good.png", test::SolidRgbaPng(32, 32, 0xff0000ffu));
  const std::string bad = dir.Write("bad.png", Bytes{0x89, 'P', 'N', 'G'});
  const CliRun run = RunCli({"--sizes", "16", "-o", dir.File("app.ico"), good, bad});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("mefa-pix-convert: " + bad + ": ")) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("app.ico")));

  EXPECT_EQ(RunCli({"-o", dir.File("app.ico"), good}).err,
            "mefa-pix-convert: -o goes with --sizes\nTry 'mefa-pix-convert --help' for more information.\n");
  EXPECT_EQ(RunCli({"--sizes", "16", good, "-o"}).status, kExitUsage);
  const Bytes picture = test::ReadFileBytes(good);
  EXPECT_EQ(RunCli({"--sizes", "16", "-o", good, good}).status, kExitUsage) << "not an icon's name";
  // A picture under an icon's name is read for what it holds.
  const std::string own = dir.Write("own.ico", picture);
  EXPECT_EQ(RunCli({"--sizes", "16", "-o", own, own}).err,
            "mefa-pix-convert: The icon would replace its own source " + own + ".\n");
  EXPECT_EQ(test::ReadFileBytes(own), picture);
  EXPECT_EQ(test::ReadFileBytes(good), picture);
}

TEST(SourcesCli, OneImageModeSendsSvgAndWebpToSetsAndKeepsItsTexts) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string_view text;
  };
  const Case cases[] = {
      {"d.svg", kSetsOnlyText},   {"D.SVG", kSetsOnlyText},         {"p.webp", kSetsOnlyText},
      {"P.JPG", kUnsupportedTypeText}, {"p.Png", kUnsupportedTypeText}, {"p.jpeg", kUnsupportedTypeText},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write(c.name, test::SolidRgbaPng(4, 4, 0xff0000ffu));
    const CliRun run = RunCli({path});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.out, std::string(c.text) + "\n") << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
}

}  // namespace
}  // namespace mefa
