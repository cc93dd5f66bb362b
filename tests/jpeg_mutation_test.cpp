// A deterministic sweep over damaged copies of small JPEG files: every byte
// changed, every length cut. Each copy must give a clean failure of ours, a
// refusal of a size the icon limits do not take, or a whole picture that
// the .ico writer takes. Run it under the sanitizer build
// (-DMEFA_SANITIZE=ON) to catch what does not show here.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/jpeg.h"
#include "icon/ico_writer.h"
#include "support/jpeg_builder.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::JpegCoding;

// Checks one input; returns a description of what went wrong, or "".
std::string Check(const Bytes& bytes) {
  Picture picture;
  try {
    MemorySource source(bytes);
    picture = DecodeJpeg(source, kIconPictureLimits);
  } catch (const Failure&) {
    return "";
  } catch (const PictureTooLarge& refusal) {
    return kIconPictureLimits.Allow(refusal.Size()) ? "refused a size the limits allow" : "";
  } catch (const std::exception& failure) {
    return std::string("foreign failure: ") + failure.what();
  }
  if (picture.Empty()) return "empty picture";
  if (picture.Layout() == PixelLayout::kIndexed8) {
    if (picture.Palette().empty() || picture.Palette().size() > 236) return "palette size";
    for (int y = 0; y < picture.Height(); ++y) {
      for (std::uint8_t index : picture.Row(y).first(static_cast<std::size_t>(picture.Width()))) {
        if (index >= picture.Palette().size()) return "index beyond the palette";
      }
    }
  } else if (picture.Layout() != PixelLayout::kBgr24) {
    return "unexpected layout";
  }
  try {
    if (WriteIco(picture).empty()) return "empty icon";
  } catch (const std::exception& failure) {
    return std::string("icon not written: ") + failure.what();
  }
  return "";
}

struct Seed {
  const char* name;
  Bytes bytes;
};

std::vector<Seed> Seeds() {
  const Bytes rgb = test::GradientRgb(16, 16);
  return {
      {"baseline", test::MakeJpeg(16, 16, rgb, {.quality = 75})},
      {"progressive", test::MakeJpeg(16, 16, rgb, {.quality = 75, .progressive = true})},
      {"grey with restarts",
       test::MakeJpeg(16, 16, test::SolidSamples(16, 16, {90}), {.coding = JpegCoding::kGrey, .restart_rows = 1})},
      {"Adobe CMYK",
       test::MakeJpeg(8, 8, test::SolidSamples(8, 8, {10, 200, 30, 40}), {.coding = JpegCoding::kAdobeCmyk})},
  };
}

TEST(JpegMutations, EveryChangedByteFailsCleanlyOrDecodesWhole) {
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.name);
    for (std::size_t i = 0; i < seed.bytes.size(); ++i) {
      for (std::uint8_t change : {std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0x5A}}) {
        Bytes mutated = seed.bytes;
        mutated[i] ^= change;
        EXPECT_EQ(Check(mutated), "") << "byte " << i << " xor " << int{change};
      }
    }
  }
}

TEST(JpegMutations, EveryCutFailsCleanlyOrDecodesWhole) {
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.name);
    for (std::size_t length = 0; length <= seed.bytes.size(); ++length) {
      const Bytes cut(seed.bytes.begin(), seed.bytes.begin() + static_cast<long>(length));
      EXPECT_EQ(Check(cut), "") << "cut at " << length;
    }
  }
}

}  // namespace
}  // namespace mefa
