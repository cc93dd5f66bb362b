#include "convert/picture_kind.h"

#include "core/paths.h"
#include "formats/bmp.h"
#include "formats/gif_or_png.h"
#include "formats/jpeg.h"

namespace mefa {

PictureKind KindOf(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  if (extension == ".jpg") return PictureKind::kJpeg;
  if (extension == ".gif" || extension == ".png") return PictureKind::kGifOrPng;
  if (extension == ".bmp") return PictureKind::kBmp;
  return PictureKind::kUnknown;
}

Picture DecodeKind(PictureKind kind, ByteSource& source, const PictureLimits& limits, int jpeg_at_least) {
  switch (kind) {
    case PictureKind::kJpeg: return DecodeJpeg(source, limits, jpeg_at_least);
    case PictureKind::kGifOrPng: return DecodeGifOrPng(source, limits);
    case PictureKind::kBmp: return DecodeBmp(source, limits);
    case PictureKind::kUnknown: break;
  }
  return {};
}

}  // namespace mefa
