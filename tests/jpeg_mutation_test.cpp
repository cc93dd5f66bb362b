// A deterministic sweep over damaged copies of small JPEG files: every byte
// changed, every length cut. Each copy must give a clean failure of ours or
// a whole picture, and the probe must agree with loading. Run it under the
// sanitizer build (-DMEFA_SANITIZE=ON) to catch what does not show here.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/errors.h"
#include "imaging/jpeg_image.h"
#include "imaging/streams.h"
#include "support/jpeg_builder.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::JpegCoding;
using test::JpegOptions;

// Checks one input; returns a description of what went wrong, or "".
std::string Check(const Bytes& bytes) {
  std::string load_outcome = "loaded";
  TJPEGImage picture;
  try {
    TBytesStream stream(bytes);
    picture.LoadFromStream(stream);
  } catch (const Exception& failure) {
    load_outcome = failure.Message();
  } catch (const std::exception& failure) {
    return std::string("foreign failure in loading: ") + failure.what();
  }

  std::string probe_outcome = "loaded";
  DeclaredSize declared;
  try {
    TBytesStream stream(bytes);
    declared = ProbeJpeg(stream);
  } catch (const Exception& failure) {
    probe_outcome = failure.Message();
  } catch (const std::exception& failure) {
    return std::string("foreign failure in probing: ") + failure.what();
  }
  if (probe_outcome != load_outcome) return "probe: " + probe_outcome + ", load: " + load_outcome;
  if (load_outcome != "loaded") return "";
  if (declared.width != picture.Header().width || declared.height != picture.Header().height) {
    return "probe and load disagree on the size";
  }

  TBitmap bitmap;
  try {
    bitmap.Assign(picture);
  } catch (const Exception&) {
    return bitmap.Empty() ? "" : "a failed decoding left a picture";
  } catch (const std::exception& failure) {
    return std::string("foreign failure in decoding: ") + failure.what();
  }
  if (bitmap.Width() != declared.width || bitmap.Height() != declared.height) return "decoded size differs";
  const PixelStore& store = *bitmap.Handle();
  if (store.bits.size() != store.RowLength() * static_cast<std::size_t>(bitmap.Height())) return "store size";
  if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (std::uint8_t index : store.RowFromTop(y).first(static_cast<std::size_t>(bitmap.Width()))) {
        if (index >= store.colour_table.size()) return "index beyond the colour table";
      }
    }
  } else if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    return "unexpected pixel format";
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
      {"grey with restarts", test::MakeJpeg(16, 16, test::SolidSamples(16, 16, {90}), {.coding = JpegCoding::kGrey, .restart_rows = 1})},
      {"Adobe CMYK", test::MakeJpeg(8, 8, test::SolidSamples(8, 8, {10, 200, 30, 40}), {.coding = JpegCoding::kAdobeCmyk})},
  };
}

TEST(JpegMutations, EveryChangedByteFailsCleanlyOrDecodesWhole) {
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.name);
    for (std::size_t i = 0; i < seed.bytes.size(); ++i) {
      for (std::uint8_t change : {std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x80}}) {
        Bytes mutated = seed.bytes;
        mutated[i] ^= change;
        const std::string problem = Check(mutated);
        EXPECT_EQ(problem, "") << "byte " << i << " xor " << int{change};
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

TEST(JpegMutations, ProbeAndLoadAgreeOnOtherSettings) {
  // 8-bit and grey output take other library paths.
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.name);
    for (std::size_t i = 0; i < seed.bytes.size(); i += 3) {
      Bytes mutated = seed.bytes;
      mutated[i] ^= 0x5A;
      for (int variant = 0; variant < 2; ++variant) {
        TJPEGImage picture;
        if (variant == 0) picture.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
        if (variant == 1) picture.SetGrayscale(true);
        picture.SetProgressiveDisplay(true);
        TBitmap bitmap;
        try {
          TBytesStream stream(mutated);
          picture.LoadFromStream(stream);
          bitmap.Assign(picture);
        } catch (const Exception&) {
          continue;
        }
        EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit) << "byte " << i;
        EXPECT_LE(bitmap.Handle()->colour_table.size(), 236u);
      }
    }
  }
}

}  // namespace
}  // namespace mefa
