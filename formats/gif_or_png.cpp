#include "formats/gif_or_png.h"

#include <array>

#include "core/failures.h"
#include "core/straight_bgra.h"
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

// BMP and JPEG content comes out opaque, whatever its fourth bytes held.
Picture Opaque(const Picture& picture) {
  if (picture.Empty()) ThrowInvalidImage();
  Picture result = ToStraightBgra(picture);
  const auto bytes = result.Bytes();
  for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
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
  return DecodeGifOrPngToSink(source, limits, nullptr);
}

Picture DecodeGifOrPngToSink(ByteSource& source, const PictureLimits& limits, RowSink* sink) {
  switch (SniffAndRewind(source)) {
    case ContentType::kPng: return sink != nullptr ? DecodePngToSink(source, limits, *sink) : DecodePng(source, limits);
    case ContentType::kGif: return sink != nullptr ? DecodeGifToSink(source, limits, *sink) : DecodeGif(source, limits);
    case ContentType::kBmp: return DecodeForeign([&] { return DecodeBmp(source, limits); });
    case ContentType::kJpeg: return DecodeForeign([&] { return DecodeJpeg(source, limits); });
    case ContentType::kWebp:  // only by its own name
    case ContentType::kUnknown: break;
  }
  ThrowInvalidImage();
}

}  // namespace mefa
