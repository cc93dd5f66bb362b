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

// Rows of BMP or JPEG content for a sink: opaque, as the whole picture
// would be made (a fourth byte is never read as alpha).
class OpaqueRows final : public RowSink {
 public:
  explicit OpaqueRows(RowSink& target) : target_(target) {}
  bool Begin(const RowFormat& format) override {
    RowFormat opaque = format;
    if (opaque.layout == PixelLayout::kBgra32) opaque.layout = PixelLayout::kBgrx32;
    taken_ = target_.Begin(opaque);
    return taken_;
  }
  void Put(int y, std::span<const std::uint8_t> row, int first, int step) override {
    target_.Put(y, row, first, step);
  }
  bool Taken() const { return taken_; }

 private:
  RowSink& target_;
  bool taken_ = false;
};

// BMP and JPEG content keeps its own refusal of an oversized picture but
// reads every failure as a damaged picture. `decode` takes the sink for
// the rows, or none.
template <typename Decode>
Picture DecodeForeign(RowSink* sink, Decode decode) {
  try {
    if (sink == nullptr) return Opaque(decode(nullptr));
    OpaqueRows opaque(*sink);
    Picture picture = decode(&opaque);
    return opaque.Taken() ? Picture{} : Opaque(picture);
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

Picture DecodeGifOrPngToSink(ByteSource& source, const PictureLimits& limits, RowSink* sink, int jpeg_at_least,
                             DecodedScale* scale) {
  switch (SniffAndRewind(source)) {
    case ContentType::kPng: return sink != nullptr ? DecodePngToSink(source, limits, *sink) : DecodePng(source, limits);
    case ContentType::kGif: return sink != nullptr ? DecodeGifToSink(source, limits, *sink) : DecodeGif(source, limits);
    case ContentType::kBmp:
      return DecodeForeign(sink, [&](RowSink* rows) {
        return rows != nullptr ? DecodeBmpToSink(source, limits, *rows) : DecodeBmp(source, limits);
      });
    case ContentType::kJpeg:
      return DecodeForeign(sink, [&](RowSink* rows) { return DecodeJpeg(source, limits, jpeg_at_least, rows, scale); });
    case ContentType::kWebp:  // only by its own name
    case ContentType::kUnknown: break;
  }
  ThrowInvalidImage();
}

}  // namespace mefa
