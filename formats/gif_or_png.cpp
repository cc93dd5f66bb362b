#include "formats/gif_or_png.h"

#include <array>

#include "core/failures.h"
#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "formats/sniff.h"

namespace mefa {
namespace {

ContentType SniffAndRewind(ByteSource& source) {
  const std::uint64_t start = source.Position();
  std::array<std::uint8_t, kSniffBytes> head{};
  const std::size_t got = source.Read(head);
  source.Seek(start);
  return SniffContent(std::span<const std::uint8_t>(head).first(got));
}

// Any picture's pixels as blue, green, red and alpha 255.
Picture Opaque(const Picture& picture) {
  if (picture.Empty()) ThrowInvalidImage();
  Picture result(picture.Width(), picture.Height(), PixelLayout::kBgra32, false);
  const int bits = BitsPerPixel(picture.Layout());
  const auto& palette = picture.Palette();
  for (int y = 0; y < picture.Height(); ++y) {
    const auto in = picture.Row(y);
    std::uint8_t* out = result.Row(y).data();
    for (int x = 0; x < picture.Width(); ++x, out += 4) {
      if (bits <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
        const unsigned index = (in[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
        const PaletteEntry colour = index < palette.size() ? palette[index] : PaletteEntry{};
        out[0] = colour.blue;
        out[1] = colour.green;
        out[2] = colour.red;
      } else {
        const std::uint8_t* pixel = in.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(bits / 8);
        out[0] = pixel[0];
        out[1] = pixel[1];
        out[2] = pixel[2];
      }
      out[3] = 255;
    }
  }
  return result;
}

// BMP and JPEG content keeps its own refusal of an oversized picture but
// reads every failure as a damaged picture.
template <typename Decode>
Picture DecodeForeign(Decode decode) {
  try {
    return Opaque(decode());
  } catch (const OutOfMemory&) {
    throw;
  } catch (const Failure&) {
    ThrowInvalidImage();
  }
}

}  // namespace

Picture DecodeGifOrPng(ByteSource& source, const PictureLimits& limits) {
  switch (SniffAndRewind(source)) {
    case ContentType::kPng: return DecodePng(source, limits);
    case ContentType::kGif: return DecodeGif(source, limits);
    case ContentType::kBmp: return DecodeForeign([&] { return DecodeBmp(source, limits); });
    case ContentType::kJpeg: return DecodeForeign([&] { return DecodeJpeg(source, limits); });
    case ContentType::kUnknown: break;
  }
  ThrowInvalidImage();
}

}  // namespace mefa
