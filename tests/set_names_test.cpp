// Names people actually have: icon sets take an extension in any case,
// the other JPEG extensions, WebP, and read a name of none of those for
// what it holds; one-image icons keep their lower-case rule and text.
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert_picture.h"
#include "convert/icon_set.h"
#include "convert/picture_kind.h"
#include "core/failures.h"
#include "icon/ico_listing.h"
#include "support/gif_builder.h"
#include "support/jpeg_builder.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "support/webp_builder.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

Bytes Jpeg() { return test::MakeJpeg(20, 12, test::GradientRgb(20, 12)); }
Bytes Png() { return test::SolidRgbaPng(24, 24, 0x336699FFu); }
Bytes Webp() { return test::LosslessWebp(18, 18, std::vector<std::uint32_t>(18 * 18, 0x80402080u)); }

struct Named {
  const char* name;
  Bytes content;
  const char* icon;  // the icon's name
};

struct SetRun {
  ConversionResult result;
  std::vector<std::string> status;
};

// The file written into `dir` under its name, made into a set of one 16 size.
SetRun ConvertNamed(const TempDir& dir, const Named& named) {
  const std::string path = dir.Write(named.name, named.content);
  SetRun run{};
  run.result = ConvertToIconSet(path, IconSetRequest{{16}, false},
                                [&](const std::string& text) { run.status.push_back(text); });
  return run;
}

TEST(SetNames, AnyCaseOtherJpegNamesWebpAndContentWithoutAName) {
  const Named cases[] = {
      {"IMG_0001.JPG", Jpeg(), "IMG_0001.ico"},
      {"Logo.Png", Png(), "Logo.ico"},
      {"photo.jpeg", Jpeg(), "photo.ico"},
      {"scan.JPE", Jpeg(), "scan.ico"},
      {"camera.jfif", Jpeg(), "camera.ico"},
      {"art.WebP", Webp(), "art.ico"},
      {"picture", Png(), "picture.ico"},
      {"download.dat", Jpeg(), "download.ico"},
      {"sticker.bin", Webp(), "sticker.ico"},
      {"anim.gif.part", test::PatternGif(16, 16), "anim.gif.ico"},
  };
  for (const Named& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const SetRun run = ConvertNamed(dir, c);
    ASSERT_EQ(run.result, ConversionResult::kConverted);
    ASSERT_FALSE(run.status.empty());
    EXPECT_EQ(run.status.back(), SuccessText(dir.File(c.icon)));
    const IcoListing listing = ListIco(test::ReadFileBytes(dir.File(c.icon)));
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].width, 16);
  }
}

// Refused only for what none of our decoders reads, with a text that says
// so; nothing is written.
TEST(SetNames, ContentOfNoFormatOfOursIsRefused) {
  const Named cases[] = {
      {"notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "notes.ico"},
      {"empty", Bytes{}, "empty.ico"},
      {"sound.wav", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "sound.ico"},
      {"old.ico", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0}, "old.ico.ico"},
  };
  for (const Named& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const SetRun run = ConvertNamed(dir, c);
    EXPECT_EQ(run.result, ConversionResult::kUnsupportedType);
    EXPECT_EQ(run.status, std::vector<std::string>{std::string(kSetUnsupportedTypeText)});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

// A name's own extension decides even against its content: a PNG named
// .JPG fails as the JPEG it claims to be, as .jpg does today.
TEST(SetNames, TheExtensionDecidesWhenItIsOurs) {
  TempDir dir;
  const std::string path = dir.Write("odd.JPG", Png());
  EXPECT_THROW(ConvertToIconSet(path, IconSetRequest{{16}, false}, [](const std::string&) {}), InvalidPicture);
}

TEST(SetNames, OneImageModeKeepsItsLowerCaseRule) {
  for (const char* name : {"IMG_0001.JPG", "Logo.Png", "photo.jpeg", "camera.jfif", "picture", "download.dat"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string path = dir.Write(name, std::string(name).find("Png") != std::string::npos ? Png() : Jpeg());
    std::vector<std::string> status;
    EXPECT_EQ(ConvertPicture(path, [&](const std::string& text) { status.push_back(text); }),
              ConversionResult::kUnsupportedType);
    EXPECT_EQ(status, std::vector<std::string>{std::string(kUnsupportedTypeText)});
  }
}

TEST(SetNames, IconNameDropsAnyExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/p/photo.jpeg", "/p/photo.ico"}, {"/p/art.webp", "/p/art.ico"},       {"/p/picture", "/p/picture.ico"},
      {"/p/.hidden", "/p/.hidden.ico"},  {"/p.d/scan", "/p.d/scan.ico"},     {"/p/a.b.PNG", "/p/a.b.ico"},
  };
  for (const auto& [path, icon] : cases) EXPECT_EQ(SetIconPathFor(path), icon) << path;
}

}  // namespace
}  // namespace mefa
