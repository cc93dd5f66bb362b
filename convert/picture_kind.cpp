#include "convert/picture_kind.h"

#include <array>

#include "core/paths.h"
#include "formats/bmp.h"
#include "formats/gif_or_png.h"
#include "formats/jpeg.h"
#include "formats/sniff.h"
#include "formats/webp.h"

namespace mefa {
namespace {

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

PictureKind KindOf(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  if (extension == ".jpg") return PictureKind::kJpeg;
  if (extension == ".gif" || extension == ".png") return PictureKind::kGifOrPng;
  if (extension == ".bmp") return PictureKind::kBmp;
  return PictureKind::kUnknown;
}

PictureKind SetKindByName(const std::string& path) {
  const std::string extension = Lowered(ExtensionOf(path));
  if (extension == ".jpg" || extension == ".jpeg" || extension == ".jpe" || extension == ".jfif") {
    return PictureKind::kJpeg;
  }
  if (extension == ".gif" || extension == ".png") return PictureKind::kGifOrPng;
  if (extension == ".bmp") return PictureKind::kBmp;
  if (extension == ".webp") return PictureKind::kWebp;
  return PictureKind::kUnknown;
}

PictureKind SetKindOf(const std::string& path, ByteSource& source) {
  const PictureKind by_name = SetKindByName(path);
  if (by_name != PictureKind::kUnknown) return by_name;
  const std::uint64_t start = source.Position();
  std::array<std::uint8_t, kSniffBytesWithWebp> head{};
  const std::size_t got = source.Read(head);
  source.Seek(start);
  switch (SniffContent(std::span<const std::uint8_t>(head).first(got))) {
    case ContentType::kPng:
    case ContentType::kGif: return PictureKind::kGifOrPng;
    case ContentType::kBmp: return PictureKind::kBmp;
    case ContentType::kJpeg: return PictureKind::kJpeg;
    case ContentType::kWebp: return PictureKind::kWebp;
    case ContentType::kUnknown: break;
  }
  return PictureKind::kUnknown;
}

std::string SetIconPathFor(const std::string& chosen_path) {
  const std::string name = FileNameOf(chosen_path);
  const std::size_t extension = ExtensionOf(chosen_path).size();
  // A name that is all extension (".hidden") keeps it.
  const std::string base = extension < name.size() ? name.substr(0, name.size() - extension) : name;
  return FolderOf(chosen_path) + base + ".ico";
}

Picture DecodeKind(PictureKind kind, ByteSource& source, const PictureLimits& limits, int jpeg_at_least,
                   RowSink* sink, DecodedScale* scale) {
  if (scale != nullptr) *scale = {};
  switch (kind) {
    case PictureKind::kJpeg: return DecodeJpeg(source, limits, jpeg_at_least, sink, scale);
    case PictureKind::kGifOrPng: return DecodeGifOrPngToSink(source, limits, sink, jpeg_at_least, scale);
    case PictureKind::kBmp: return sink != nullptr ? DecodeBmpToSink(source, limits, *sink) : DecodeBmp(source, limits);
    case PictureKind::kWebp: return DecodeWebp(source, limits);
    case PictureKind::kUnknown: break;
  }
  return {};
}

}  // namespace mefa
