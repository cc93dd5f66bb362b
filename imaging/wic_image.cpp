#include "imaging/wic_image.h"

#include <array>
#include <new>
#include <utility>
#include <span>
#include <vector>

#include "imaging/bmp_loader.h"
#include "imaging/errors.h"
#include "imaging/gif_decoder.h"
#include "imaging/jpeg_image.h"
#include "imaging/png_decoder.h"
#include "imaging/streams.h"
#include "imaging/wic_sniff.h"
#include "imaging/wic_store_convert.h"

namespace mefa {
namespace {

// BMP and JPEG content goes through its own loader, whose failures read
// as any damaged picture does here.
template <typename Step>
auto AsInvalidImage(Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const EOutOfMemory&) {
    throw;
  } catch (const Exception&) {
    ThrowInvalidImage();
  }
}

WicPicture DecodeBmp(std::span<const std::uint8_t> file) {
  return AsInvalidImage([&] {
    TBytesStream stream(file);
    const HBITMAP store = LoadBmpStore(stream);
    if (!store) ThrowInvalidImage();
    return PictureFromStore(*store);
  });
}

WicPicture DecodeJpeg(std::span<const std::uint8_t> file) {
  return AsInvalidImage([&] {
    TBytesStream stream(file);
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    TBitmap bitmap;
    bitmap.Assign(jpeg);
    if (!bitmap.Handle()) ThrowInvalidImage();
    return PictureFromStore(*bitmap.Handle());
  });
}

WicPicture Decode(std::span<const std::uint8_t> file) {
  switch (SniffWicContent(file)) {
    case WicContent::kPng: return DecodePng(file);
    case WicContent::kGif: return DecodeGif(file);
    case WicContent::kBmp: return DecodeBmp(file);
    case WicContent::kJpeg: return DecodeJpeg(file);
    case WicContent::kUnknown: break;
  }
  ThrowInvalidImage();
}

WicContent SniffStream(TStream& stream) {
  const std::uint64_t start = stream.Position();
  std::array<std::uint8_t, kSniffBytes> head{};
  const std::size_t got = stream.Read(head);
  stream.Seek(start);
  return SniffWicContent(std::span<const std::uint8_t>(head).first(got));
}

// c × A ÷ 255 rounded to nearest, which is MulDiv(c, A, 255) for bytes:
// the same premultiplication a 32-bit bitmap gets when its alpha becomes
// defined, in one pass with the copy into the store.
std::uint8_t Premultiply(std::uint32_t colour, std::uint32_t alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 127) / 255);
}

void PremultiplyRow(std::span<const std::uint8_t> from, std::span<std::uint8_t> to) {
  for (std::size_t i = 0; i + 3 < from.size(); i += 4) {
    const std::uint32_t alpha = from[i + 3];
    to[i] = Premultiply(from[i], alpha);
    to[i + 1] = Premultiply(from[i + 1], alpha);
    to[i + 2] = Premultiply(from[i + 2], alpha);
    to[i + 3] = static_cast<std::uint8_t>(alpha);
  }
}

}  // namespace

DeclaredSize ProbeWic(TStream& stream) {
  switch (SniffStream(stream)) {
    case WicContent::kPng: return ProbePng(stream);
    case WicContent::kGif: return ProbeGif(stream);
    case WicContent::kBmp: return AsInvalidImage([&] { return ProbeBmp(stream); });
    case WicContent::kJpeg: return AsInvalidImage([&] { return ProbeJpeg(stream); });
    case WicContent::kUnknown: break;
  }
  ThrowInvalidImage();
}

TWICImage::TWICImage() = default;
TWICImage::~TWICImage() = default;

void TWICImage::LoadFromFile(const std::string& path_utf8) {
  TFileStream stream(path_utf8);
  LoadFromStream(stream);
}

void TWICImage::LoadFromStream(TStream& stream) {
  converted_.reset();
  // The copy lives only while decoding: the decoded frame is all that is
  // kept.
  const std::vector<std::uint8_t> file = stream.ReadRest();
  decoded_ = Decode(file);
}

void TWICImage::Convert() {
  const WicPicture& picture = *decoded_;
  if (picture.bgra.size() != CheckedPictureBytes(picture.width, picture.height)) ThrowInvalidImage();
  BitmapInfoHeader header;
  header.biWidth = picture.width;
  header.biHeight = picture.height;  // positive: rows bottom-up
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  HBITMAP store;
  try {
    store = CreateDibSection(header);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  if (!store) ThrowOutOfMemory();
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height; ++y) {
    PremultiplyRow(std::span<const std::uint8_t>(picture.bgra).subspan(static_cast<std::size_t>(y) * row_bytes, row_bytes),
                   store->RowFromTop(y));
  }
  // The store arrives premultiplied, so the bitmap takes it as afDefined
  // without premultiplying a second time.
  store->premultiplied = true;
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  bitmap.SetHandle(std::move(store));
  converted_ = std::move(bitmap);
}

void TWICImage::AssignTo(TBitmap& dest) {
  if (!decoded_) {
    dest.Assign(TBitmap());
    return;
  }
  if (!converted_) Convert();
  dest.Assign(*converted_);
}

}  // namespace mefa
