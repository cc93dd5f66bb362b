// What both windows do, without a window: the sizes chosen and the
// conversion they make, the last icon read back from its file, and one
// size replaced by hand with every other image kept byte for byte.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "convert/icon_from_sources.h"
#include "convert/icon_set.h"
#include "convert/picture_kind.h"
#include "convert/replace_entry.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/straight_bgra.h"
#include "formats/gif_or_png.h"
#include "icon/ico_listing.h"
#include "support/ico_builder.h"
#include "support/icon_entries.h"
#include "support/largest_allocation.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "window/icon_maker.h"

namespace mefa::window {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::StoredEntries;
using test::TempDir;

std::vector<int> Sizes(const IconMaker& maker) { return maker.Choices()[maker.Chosen()].sizes; }

Picture DecodedPng(const Bytes& png) {
  MemorySource source(png);
  return ToStraightBgra(DecodeGifOrPng(source, kIconSetLimits));
}

struct Recorded {
  std::vector<std::string> lines;
  StatusSink Sink() {
    return [this](const std::string& text) { lines.push_back(text); };
  }
};

TEST(IconMakerChoices, TheFiveChoicesInOrderAndWhatEachAsks) {
  IconMaker maker;
  struct Row {
    const char* label;
    std::vector<int> sizes;
  };
  const Row rows[] = {
      {"One image at the picture's size", {}},
      {"Windows: 16 to 256", {16, 20, 24, 32, 40, 48, 64, 96, 256}},
      {"Windows, every scale: 16 to 256", {16, 20, 24, 30, 32, 36, 40, 48, 60, 64, 72, 80, 96, 256}},
      {"Minimal: 16 to 256", {16, 24, 32, 48, 256}},
      {"Favicon: 16, 32, 48", {16, 32, 48}},
  };
  ASSERT_EQ(maker.Choices().size(), std::size(rows));
  EXPECT_EQ(maker.Chosen(), 0u);
  EXPECT_FALSE(maker.MakesSets());
  EXPECT_EQ(maker.DialogFilter(), kDialogFilter);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(maker.Choices()[i].label, rows[i].label);
    maker.Choose(i);
    EXPECT_EQ(Sizes(maker), rows[i].sizes) << rows[i].label;
    EXPECT_EQ(maker.MakesSets(), i != 0);
  }
  EXPECT_EQ(maker.DialogFilter(), SetDialogFilter());
  maker.Choose(99);
  EXPECT_EQ(maker.Chosen(), 4u);
}

TEST(IconMakerChoices, SizesFromTheCommandLine) {
  struct Row {
    const char* list;
    bool taken;
    std::size_t chosen;
    const char* label;
  };
  const Row rows[] = {
      {"windows", true, 1, "Windows: 16 to 256"},
      {"windows-all", true, 2, "Windows, every scale: 16 to 256"},
      {"favicon", true, 4, "Favicon: 16, 32, 48"},
      {"48,16,32,16", true, 4, "Favicon: 16, 32, 48"},  // the same sizes are the preset's entry
      {"16,32", true, 5, "Sizes: 16, 32"},
      {"256", true, 5, "Sizes: 256"},
      {"", false, 0, "One image at the picture's size"},
      {"15,32", false, 0, "One image at the picture's size"},
      {"Windows", false, 0, "One image at the picture's size"},
      // Lists the companion takes for .icns files only.
      {"300", false, 0, "One image at the picture's size"},
      {"512,1024", false, 0, "One image at the picture's size"},
      {"mac", false, 0, "One image at the picture's size"},
      {"cursor", true, 5, "Sizes: 32, 48, 64, 96, 128"},
  };
  for (const Row& row : rows) {
    IconMaker maker;
    EXPECT_EQ(maker.ChooseList(row.list), row.taken) << row.list;
    EXPECT_EQ(maker.Chosen(), row.chosen) << row.list;
    EXPECT_EQ(maker.Choices()[maker.Chosen()].label, row.label) << row.list;
    EXPECT_EQ(maker.Choices().size(), row.chosen == 5 ? 6u : 5u) << row.list;
  }
}

// The reason a list is refused, as both windows say it: for sizes no .ico
// holds, the companion's own words when it is asked for an .ico of them.
TEST(IconMakerChoices, ARefusedListSaysWhy) {
  struct Row {
    const char* list;
    std::optional<std::string> problem;
    bool companion_refuses;
  };
  const Row rows[] = {
      {"16,256", std::nullopt, false},
      {"cursor", std::nullopt, false},
      {"300", "sizes above 256 (300) are for .icns files only; an .ico file holds at most 256", true},
      {"16,512,1024", "sizes above 256 (512, 1024) are for .icns files only; an .ico file holds at most 256", true},
      {"mac", "sizes above 256 (512, 1024) are for .icns files only; an .ico file holds at most 256", true},
      {"15,32", "'15,32' is not a list of sizes from 16 to 256 nor windows, windows-all, minimal or favicon", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    EXPECT_EQ(SizesListProblem(row.list), row.problem);
    if (!row.companion_refuses) continue;
    std::string errors;
    const int status = RunConvertCli({"--sizes", row.list, "a.png"}, [](std::string_view) {},
                                     [&](std::string_view text) { errors += text; });
    EXPECT_EQ(status, kExitUsage);
    EXPECT_TRUE(errors.starts_with("mefa-pix-convert: " + *row.problem + "\n")) << errors;
  }
}

TEST(IconMakerConvert, OneImageModeIsTheOneImageConversionAndShowsNothing) {
  TempDir dir;
  const std::string picture = dir.Write("dot.png", test::PatternRgbaPng(40, 30));
  IconMaker maker;
  Recorded made;
  EXPECT_EQ(maker.Convert(picture, made.Sink()), ConversionResult::kConverted);
  const Bytes icon = test::ReadFileBytes(dir.File("dot.ico"));

  Recorded direct;
  EXPECT_EQ(ConvertPicture(picture, direct.Sink()), ConversionResult::kConverted);
  EXPECT_EQ(made.lines, direct.lines);
  EXPECT_EQ(icon, test::ReadFileBytes(dir.File("dot.ico")));
  EXPECT_FALSE(maker.LastIcon());

  // Names the one-image rule refuses stay refused, in its words.
  const std::string webp = dir.Write("photo.WEBP", Bytes{1, 2, 3});
  Recorded refused;
  EXPECT_EQ(maker.Convert(webp, refused.Sink()), ConversionResult::kUnsupportedType);
  EXPECT_EQ(refused.lines, std::vector<std::string>{std::string(kUnsupportedTypeText)});
}

TEST(IconMakerConvert, ASetIsTheCompanionsAndTheLastIconIsReadFromTheFile) {
  TempDir dir;
  // Any case of extension, as set mode takes it.
  const std::string picture = dir.Write("Logo.PNG", test::PatternRgbaPng(300, 200));
  IconMaker maker;
  maker.Choose(1);
  Recorded made;
  ASSERT_EQ(maker.Convert(picture, made.Sink()), ConversionResult::kConverted);
  const std::string icon_path = dir.File("Logo.ico");
  const Bytes icon = test::ReadFileBytes(icon_path);

  Recorded direct;
  ASSERT_EQ(ConvertToIconSet(picture, {Sizes(maker), false}, direct.Sink()), ConversionResult::kConverted);
  EXPECT_EQ(made.lines, direct.lines);
  EXPECT_EQ(icon, test::ReadFileBytes(icon_path));

  ASSERT_TRUE(maker.LastIcon());
  EXPECT_EQ(maker.LastIcon()->path, icon_path);
  const std::map<int, Picture> entries = test::IconEntries(icon);
  std::vector<int> shown_sizes;
  for (const ShownImage& image : maker.LastIcon()->images) {
    shown_sizes.push_back(image.size);
    EXPECT_FALSE(image.replaced);
    ASSERT_TRUE(entries.contains(image.size));
    EXPECT_EQ(test::LargestDifference(image.picture, entries.at(image.size)), 0) << image.size;
  }
  EXPECT_EQ(shown_sizes, Sizes(maker));
}

TEST(IconMakerConvert, SeveralPicturesEachMakeAnIconAndTheLastIsShown) {
  TempDir dir;
  const std::string first = dir.Write("a.png", test::PatternRgbaPng(64, 64));
  const std::string second = dir.Write("b.gif.png", test::PatternRgbaPng(20, 20));
  IconMaker maker;
  maker.Choose(4);
  Recorded lines;
  ASSERT_EQ(maker.Convert(first, lines.Sink()), ConversionResult::kConverted);
  ASSERT_EQ(maker.Convert(second, lines.Sink()), ConversionResult::kConverted);
  EXPECT_TRUE(std::filesystem::exists(dir.File("a.ico")));
  ASSERT_TRUE(maker.LastIcon());
  EXPECT_EQ(maker.LastIcon()->path, dir.File("b.gif.ico"));
  // 32 and 48 are larger than the picture: left out, and said.
  ASSERT_EQ(maker.LastIcon()->images.size(), 1u);
  EXPECT_EQ(maker.LastIcon()->images[0].size, 16);
  EXPECT_EQ(lines.lines[1], LeftOutText(20, 20, {32, 48}, std::nullopt));

  // A failing picture leaves the last icon shown.
  const std::string broken = dir.Write("c.png", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0});
  EXPECT_THROW(maker.Convert(broken, lines.Sink()), Failure);
  EXPECT_EQ(maker.LastIcon()->path, dir.File("b.gif.ico"));
}

// A windows set of a 512-pixel picture, ready for a size to be replaced.
struct ReplaceTest : ::testing::Test {
  void SetUp() override {
    maker.Choose(1);
    const std::string picture = dir.Write("app.png", test::PatternRgbaPng(512, 512));
    Recorded lines;
    ASSERT_EQ(maker.Convert(picture, lines.Sink()), ConversionResult::kConverted);
    icon_path = dir.File("app.ico");
    before = test::ReadFileBytes(icon_path);
  }

  // Every image but `size` kept byte for byte, in the same order.
  void ExpectOthersKept(const Bytes& after, int size) {
    std::map<std::int64_t, Bytes> old_entries = StoredEntries(before);
    std::map<std::int64_t, Bytes> new_entries = StoredEntries(after);
    ASSERT_EQ(old_entries.size(), new_entries.size());
    for (const auto& [side, bytes] : old_entries) {
      if (side == size) {
        EXPECT_NE(new_entries[side], bytes) << side;
      } else {
        EXPECT_EQ(new_entries[side], bytes) << side;
      }
    }
  }

  TempDir dir;
  IconMaker maker;
  std::string icon_path;
  Bytes before;
};

TEST_F(ReplaceTest, APictureOfTheSizeGoesInUnscaledAndTheRestStays) {
  struct Row {
    const char* what;
    int size;
    std::uint32_t width, height;
  };
  const Row rows[] = {
      {"a hand-drawn 16", 16, 16, 16},
      {"a 24 narrower than it is tall, centred", 24, 18, 24},
      {"the PNG entry, 256", 256, 256, 256},
  };
  std::set<int> replaced;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    replaced.insert(row.size);
    const Bytes png = test::PatternRgbaPng(row.width, row.height);
    const std::string hand = dir.Write("hand.png", png);
    Recorded lines;
    ASSERT_EQ(maker.Replace(row.size, hand, lines.Sink()), ConversionResult::kConverted);
    EXPECT_EQ(lines.lines, std::vector<std::string>{ReplacedText(row.size, icon_path, hand, true)});
    const Bytes after = test::ReadFileBytes(icon_path);
    ExpectOthersKept(after, row.size);
    const Picture expected = UnscaledSquare(DecodedPng(png), row.size);
    EXPECT_EQ(test::LargestDifference(test::IconEntries(after).at(row.size), expected), 0);

    // The preview is the file again, the replaced size marked.
    ASSERT_TRUE(maker.LastIcon());
    for (const ShownImage& image : maker.LastIcon()->images) {
      EXPECT_EQ(image.replaced, replaced.contains(image.size)) << image.size;
      if (image.size == row.size) {
        EXPECT_EQ(test::LargestDifference(image.picture, expected), 0);
      }
    }
    before = after;
  }
}

TEST_F(ReplaceTest, AnyOtherPictureIsFittedToThatSizeAlone) {
  const Bytes png = test::PatternRgbaPng(100, 60);
  const std::string photo = dir.Write("photo.png", png);
  Recorded lines;
  ASSERT_EQ(maker.Replace(32, photo, lines.Sink()), ConversionResult::kConverted);
  EXPECT_EQ(lines.lines, std::vector<std::string>{ReplacedText(32, icon_path, photo, false)});
  EXPECT_EQ(lines.lines[0], "Size 32 in " + icon_path + " now comes from " + photo + ", fitted to 32 x 32.");
  const Bytes after = test::ReadFileBytes(icon_path);
  ExpectOthersKept(after, 32);
  // As a set of that one size would have it.
  Recorded alone;
  ASSERT_EQ(ConvertToIconSet(photo, {{32}, false}, alone.Sink()), ConversionResult::kConverted);
  EXPECT_EQ(test::LargestDifference(test::IconEntries(after).at(32),
                                    test::IconEntries(test::ReadFileBytes(dir.File("photo.ico"))).at(32)),
            0);
  // A new set forgets what was replaced.
  maker.Convert(dir.Write("app.png", test::PatternRgbaPng(512, 512)), lines.Sink());
  for (const ShownImage& image : maker.LastIcon()->images) EXPECT_FALSE(image.replaced);
}

TEST_F(ReplaceTest, AFailedOrRefusedPictureChangesNothingAndSaysWhy) {
  Bytes corrupt = test::PatternRgbaPng(16, 16);
  corrupt.resize(corrupt.size() / 2);
  struct Row {
    const char* what;
    std::string name;
    Bytes bytes;
    int size;
    std::optional<std::string> line;  // else it fails
    ConversionResult result;
  };
  const Row rows[] = {
      {"none of the formats", "notes.txt", Bytes{'h', 'i', '\n'}, 16, std::string(kSetUnsupportedTypeText),
       ConversionResult::kUnsupportedType},
      {"over the limits", "huge.png", test::WithPngSize(test::PatternRgbaPng(16, 16), 20000, 20000), 16,
       std::string(kSetRefusalText), ConversionResult::kRefused},
      {"cut short", "cut.png", corrupt, 16, std::nullopt, ConversionResult::kConverted},
      {"a size the icon lacks", "hand17.png", test::PatternRgbaPng(17, 17), 17, std::nullopt,
       ConversionResult::kConverted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = dir.Write(row.name, row.bytes);
    Recorded lines;
    if (row.line) {
      EXPECT_EQ(maker.Replace(row.size, path, lines.Sink()), row.result);
      EXPECT_EQ(lines.lines, std::vector<std::string>{*row.line});
    } else {
      EXPECT_THROW(maker.Replace(row.size, path, lines.Sink()), Failure);
      EXPECT_TRUE(lines.lines.empty());
    }
    EXPECT_EQ(test::ReadFileBytes(icon_path), before);
    for (const ShownImage& image : maker.LastIcon()->images) EXPECT_FALSE(image.replaced);
  }
  try {
    maker.Replace(17, dir.File("hand17.png"), Recorded().Sink());
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Message(), "The icon holds no 17 x 17 image");
  }

  // Nothing to replace before a set is made.
  IconMaker fresh;
  EXPECT_THROW(fresh.Replace(16, dir.File("hand17.png"), Recorded().Sink()), Failure);
}

// Icons whose entries all point at one large image, put in place of the
// last icon: the replacement refuses them, saying which bound, before it
// decodes or writes any of it, in bounded memory; so does the read-back.
TEST_F(ReplaceTest, AnIconOverABoundPutInItsPlaceIsRefusedAndLeftAsItIs) {
  const Bytes png256 = test::PatternRgbaPng(256, 256);
  const std::string pixels = "The icon's images are more than 16 megapixels in all";
  struct Row {
    const char* what;
    Bytes icon;
    std::string message;
  };
  const Row rows[] = {
      {"999 entries on one 1024 x 1024 PNG",
       test::SharedDataIcon({{test::SolidRgbaPng(1024, 1024, 0x336699FF), 999}, {png256, 1}}), pixels},
      {"199 entries on one 4 MiB bitmap", test::SharedDataIcon({{test::IcoBitmap(1024), 199}, {png256, 1}}), pixels},
      {"1001 entries", test::SharedDataIcon({{test::IcoBitmap(16), 1000}, {png256, 1}}),
       "The icon holds more than 1000 images"},
  };
  const std::string hand = dir.Write("hand256.png", png256);
  const std::size_t shown = maker.LastIcon()->images.size();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    dir.Write("app.ico", row.icon);
    Recorded lines;
    std::string refused;
    const std::size_t replacing = testing::PeakHeldDuring([&] {
      try {
        maker.Replace(256, hand, lines.Sink());
      } catch (const IconTooLarge& failure) {
        refused = failure.Message();
      }
    });
    EXPECT_EQ(refused, row.message);
    EXPECT_TRUE(lines.lines.empty());
    EXPECT_TRUE(test::ReadFileBytes(icon_path) == row.icon);
    ASSERT_TRUE(maker.LastIcon());
    EXPECT_EQ(maker.LastIcon()->images.size(), shown);

    refused.clear();
    const std::size_t reading = testing::PeakHeldDuring([&] {
      try {
        ReadIconImages(icon_path);
      } catch (const IconTooLarge& failure) {
        refused = failure.Message();
      }
    });
    EXPECT_EQ(refused, row.message);
    if (testing::LargestAllocationAvailable()) {
      // The icon's bytes and the new image's at most.
      EXPECT_LT(replacing, 16u << 20);
      EXPECT_LT(reading, 1u << 20);
    }
  }
}

TEST_F(ReplaceTest, AnIconChangedMeanwhileIsReadAgainNotTrusted) {
  // Someone else rewrote the file as another set: the replacement works on
  // what is there now.
  IconMaker other;
  other.Choose(4);
  Recorded lines;
  ASSERT_EQ(other.Convert(dir.Write("app.png", test::PatternRgbaPng(48, 48)), lines.Sink()),
            ConversionResult::kConverted);
  before = test::ReadFileBytes(icon_path);
  ASSERT_EQ(maker.Replace(16, dir.Write("hand.png", test::PatternRgbaPng(16, 16)), lines.Sink()),
            ConversionResult::kConverted);
  const Bytes after = test::ReadFileBytes(icon_path);
  ExpectOthersKept(after, 16);
  EXPECT_EQ(maker.LastIcon()->images.size(), 3u);
  // Not an icon at all: refused, left as it is.
  const Bytes junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o', 'n'};
  dir.Write("app.ico", junk);
  EXPECT_THROW(maker.Replace(16, dir.File("hand.png"), lines.Sink()), Failure);
  EXPECT_EQ(test::ReadFileBytes(icon_path), junk);
}

}  // namespace
}  // namespace mefa::window
