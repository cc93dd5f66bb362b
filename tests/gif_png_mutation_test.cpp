// Damaged GIF and PNG files, made deterministically from tiny good ones:
// every byte flipped in turn and every truncation. Each must decode to a
// sound picture that becomes an icon, or fail with one of our own
// failures, and a refusal without any limits must name the decoded size.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/gif_or_png.h"
#include "icon/ico_writer.h"
#include "support/gif_builder.h"
#include "support/png_builder.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  std::optional<PictureSize> refused;  // with no picture allowed at all
  std::optional<Picture> decoded;
};

// Decodes with no picture allowed, then with the icon limits; anything
// thrown that is neither a failure of ours nor a refusal is a test failure.
Outcome Run(const Bytes& file) {
  Outcome outcome;
  try {
    MemorySource source(file);
    DecodeGifOrPng(source, PictureLimits{0, 0});
    ADD_FAILURE() << "decoded although nothing was allowed";
  } catch (const PictureTooLarge& refusal) {
    outcome.refused = refusal.Size();
  } catch (const Failure&) {
  } catch (const std::exception& other) {
    ADD_FAILURE() << "refusal threw a foreign exception: " << other.what();
  }
  try {
    MemorySource source(file);
    outcome.decoded = DecodeGifOrPng(source, kIconPictureLimits);
  } catch (const Failure&) {
  } catch (const PictureTooLarge&) {
  } catch (const std::exception& other) {
    ADD_FAILURE() << "decoding threw a foreign exception: " << other.what();
  }
  return outcome;
}

void ExpectSound(const Bytes& file, const std::string& what) {
  SCOPED_TRACE(what);
  const Outcome outcome = Run(file);
  if (!outcome.decoded) return;
  ASSERT_TRUE(outcome.refused.has_value()) << "decoded although the header was not refused for its size";
  const Picture& picture = *outcome.decoded;
  EXPECT_EQ(outcome.refused->width, picture.Width());
  EXPECT_EQ(outcome.refused->height, picture.Height());
  ASSERT_FALSE(picture.Empty());
  ASSERT_EQ(picture.Layout(), PixelLayout::kBgra32);
  ASSERT_EQ(picture.RowBytes(), static_cast<std::size_t>(picture.Width()) * 4u);
  // Straight alpha: nothing coloured where nothing shows.
  const auto bytes = picture.Bytes();
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    if (bytes[i + 3] == 0 && (bytes[i] | bytes[i + 1] | bytes[i + 2]) != 0) {
      ADD_FAILURE() << "colour under alpha 0 at byte " << i;
      break;
    }
  }
  try {
    EXPECT_FALSE(WriteIco(picture).empty());
  } catch (const Failure& failure) {
    ADD_FAILURE() << "a decoded picture cannot become an icon: " << failure.Message();
  }
}

void Sweep(const Bytes& good, const std::string& name) {
  ExpectSound(good, name + " unchanged");
  ASSERT_TRUE(Run(good).decoded.has_value()) << "the good file must decode";
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (const std::uint8_t flip : {std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      Bytes mutated = good;
      mutated[at] ^= flip;
      ExpectSound(mutated, name + " byte " + std::to_string(at) + " ^ " + std::to_string(flip));
    }
    ExpectSound(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at)),
                name + " cut to " + std::to_string(at));
  }
}

TEST(GifPngMutation, TinyPngSurvivesEveryFlipAndCut) {
  test::PngRecipe desc;
  desc.width = 5;
  desc.height = 3;
  desc.colour_type = test::kPngPalette;
  desc.bit_depth = 4;
  desc.interlaced = true;
  desc.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  desc.palette_alpha = {255, 128, 0};
  desc.pixels = {0x01, 0x23, 0x00, 0x12, 0x30, 0x10, 0x32, 0x10, 0x00};
  Sweep(test::BuildPng(desc), "png");
}

TEST(GifPngMutation, TinySixteenBitPngSurvivesEveryFlipAndCut) {
  test::PngRecipe desc;
  desc.width = 2;
  desc.height = 2;
  desc.bit_depth = 16;
  desc.pixels.assign(2 * 2 * 8, 0x7F);
  Sweep(test::BuildPng(desc), "png16");
}

TEST(GifPngMutation, TinyGifSurvivesEveryFlipAndCut) {
  test::GifRecipe desc;
  desc.screen_width = 4;
  desc.screen_height = 3;
  desc.global_colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  test::GifFrameRecipe first;
  first.left = 1;
  first.width = 3;
  first.height = 3;
  first.interlaced = true;
  first.transparent_index = 2;
  first.local_colours = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  first.indexes = {0, 1, 2, 3, 0, 1, 2, 3, 0};
  test::GifFrameRecipe second;
  second.width = 4;
  second.height = 3;
  second.indexes.assign(12, 1);
  desc.frames = {first, second};
  Sweep(test::BuildGif(desc), "gif");
}

}  // namespace
}  // namespace mefa
