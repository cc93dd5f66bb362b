// Damaged GIF and PNG files, made deterministically from tiny good ones:
// every byte flipped in turn and every truncation. Each must load as a
// sound picture or fail with one of our own exceptions, and the probe must
// agree with the load.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"
#include "imaging/errors.h"
#include "imaging/streams.h"
#include "imaging/wic_image.h"
#include "support/gif_builder.h"
#include "support/png_builder.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An empty member means that step threw. The two are filled independently, so a load that succeeds
// after a failed probe stays visible to ExpectSound.
struct Outcome {
  std::optional<DeclaredSize> probed;
  std::optional<TBitmap> loaded;
};

// Runs probe, load and assignment; anything thrown that is not one of our
// exceptions is a test failure.
Outcome Run(const Bytes& file) {
  Outcome outcome;
  try {
    TBytesStream stream(file);
    outcome.probed = ProbeWic(stream);
  } catch (const Exception&) {
  } catch (const std::exception& other) {
    ADD_FAILURE() << "probe threw a foreign exception: " << other.what();
  }
  try {
    // A new stream over the same bytes starts the load at the beginning, wherever the probe
    // stopped reading.
    TBytesStream stream(file);
    TWICImage wic;
    wic.LoadFromStream(stream);
    TBitmap picture;
    picture.Assign(wic);
    // Set last, so an exception from either the load or the assignment leaves it empty.
    outcome.loaded = picture;
  } catch (const Exception&) {
  } catch (const std::exception& other) {
    ADD_FAILURE() << "load threw a foreign exception: " << other.what();
  }
  return outcome;
}

void ExpectSound(const Bytes& file, const std::string& what) {
  SCOPED_TRACE(what);
  const Outcome outcome = Run(file);
  // A refused file is an accepted result, whether or not the probe gave a size. Only the reverse,
  // a load without a probe, is an error.
  if (!outcome.loaded) return;
  ASSERT_TRUE(outcome.probed.has_value()) << "loaded although the probe failed";
  const TBitmap& picture = *outcome.loaded;
  EXPECT_EQ(outcome.probed->width, picture.Width());
  EXPECT_EQ(outcome.probed->height, picture.Height());
  ASSERT_FALSE(picture.Empty());
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf32bit);
  // Four bytes a pixel and no padding between rows: a 5 by 3 picture must hold exactly 5 * 4 * 3 =
  // 60 bytes.
  EXPECT_EQ(picture.Handle()->bits.size(),
            static_cast<std::size_t>(picture.Width()) * 4u * static_cast<std::size_t>(picture.Height()));
  // Premultiplied: no colour above its alpha.
  const auto& bits = picture.Handle()->bits;
  // Alpha is the fourth byte of each pixel. Adding 3 to the index, not taking it from the size,
  // keeps the unsigned bound from wrapping on a short buffer.
  for (std::size_t i = 0; i + 3 < bits.size(); i += 4) {
    if (bits[i] > bits[i + 3] || bits[i + 1] > bits[i + 3] || bits[i + 2] > bits[i + 3]) {
      ADD_FAILURE() << "colour above alpha at byte " << i;
      break;
    }
  }
}

void Sweep(const Bytes& good, const std::string& name) {
  ExpectSound(good, name + " unchanged");
  // Without this, a builder that made an unreadable file would let every mutation pass as a
  // refusal.
  ASSERT_TRUE(Run(good).loaded.has_value()) << "the good file must load";
  for (std::size_t at = 0; at < good.size(); ++at) {
    // The masks invert all bits, the lowest bit and the highest bit: 0x05 becomes 0xFA, 0x04 and
    // 0x85.
    for (const std::uint8_t flip : {std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      Bytes mutated = good;
      mutated[at] ^= flip;
      ExpectSound(mutated, name + " byte " + std::to_string(at) + " ^ " + std::to_string(flip));
    }
    // The cuts run from the empty file, at 0, to one byte short of the whole.
    ExpectSound(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at)),
                name + " cut to " + std::to_string(at));
  }
}

TEST(WicMutation, TinyPngSurvivesEveryFlipAndCut) {
  test::PngSpec spec;
  spec.width = 5;
  spec.height = 3;
  spec.colour_type = test::kPngPalette;
  spec.bit_depth = 4;
  spec.interlaced = true;
  spec.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  // Three alphas for four colours: in PNG a palette entry without one is opaque.
  spec.palette_alpha = {255, 128, 0};
  // Five 4-bit indexes take 20 bits, padded to 3 bytes a row. The first row, 01 23 00, holds 0, 1,
  // 2, 3, 0 and a padding nibble.
  spec.pixels = {0x01, 0x23, 0x00, 0x12, 0x30, 0x10, 0x32, 0x10, 0x00};
  Sweep(test::BuildPng(spec), "png");
}

TEST(WicMutation, TinySixteenBitPngSurvivesEveryFlipAndCut) {
  test::PngSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.bit_depth = 16;
  // Eight bytes a pixel: four channels of two bytes each.
  spec.pixels.assign(2 * 2 * 8, 0x7F);
  Sweep(test::BuildPng(spec), "png16");
}

TEST(WicMutation, TinyGifSurvivesEveryFlipAndCut) {
  test::GifSpec spec;
  spec.screen_width = 4;
  spec.screen_height = 3;
  spec.global_colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  test::GifFrameSpec first;
  first.left = 1;
  // With left at 1, the frame's three columns end at the right edge of the 4-wide screen and leave
  // column 0 uncovered.
  first.width = 3;
  first.height = 3;
  first.interlaced = true;
  first.transparent_index = 2;
  first.local_colours = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  first.indexes = {0, 1, 2, 3, 0, 1, 2, 3, 0};
  test::GifFrameSpec second;
  second.width = 4;
  second.height = 3;
  // The second frame covers the whole screen and sets no local colours, so both kinds of colour
  // table are in the file.
  second.indexes.assign(12, 1);
  spec.frames = {first, second};
  Sweep(test::BuildGif(spec), "gif");
}

}  // namespace
}  // namespace mefa
