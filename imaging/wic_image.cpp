#include "imaging/wic_image.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <span>
#include <utility>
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
// the premultiplication a 32-bit bitmap gets when its alpha becomes
// defined.
std::uint8_t Premultiply(std::uint32_t colour, std::uint32_t alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 127) / 255);
}

void PremultiplyInPlace(std::vector<std::uint8_t>& bgra) {
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
    const std::uint32_t alpha = bgra[i + 3];
    bgra[i] = Premultiply(bgra[i], alpha);
    bgra[i + 1] = Premultiply(bgra[i + 1], alpha);
    bgra[i + 2] = Premultiply(bgra[i + 2], alpha);
  }
}

// Top-down rows become bottom-up ones.
void ReverseRows(std::vector<std::uint8_t>& bytes, std::size_t row_bytes, int height) {
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    const auto top_row = bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(top) * row_bytes);
    const auto bottom_row = bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(bottom) * row_bytes);
    std::swap_ranges(top_row, top_row + static_cast<std::ptrdiff_t>(row_bytes), bottom_row);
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
  // The copy lives only while decoding. The earlier picture is replaced
  // only once the new one has decoded.
  const std::vector<std::uint8_t> file = stream.ReadRest();
  WicPicture picture = Decode(file);
  decoded_ = std::move(picture);
  converted_.reset();
}

// The decoded pixels become the DIB's own: premultiplied and turned
// bottom-up in place, then moved into the store, so that no second
// picture-sized buffer is made.
void TWICImage::Convert() {
  WicPicture& picture = *decoded_;
  if (picture.bgra.size() != CheckedPictureBytes(picture.width, picture.height)) ThrowInvalidImage();
  std::shared_ptr<PixelStore> store;
  try {
    store = std::make_shared<PixelStore>();
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  store->kind = THandleType::bmDIB;
  store->header.biWidth = picture.width;
  store->header.biHeight = picture.height;  // positive: rows bottom-up
  store->header.biBitCount = 32;
  store->header.biCompression = BI_RGB;
  PremultiplyInPlace(picture.bgra);
  ReverseRows(picture.bgra, static_cast<std::size_t>(picture.width) * 4, picture.height);
  store->bits = std::move(picture.bgra);
  picture.bgra.clear();
  // Already premultiplied: the bitmap takes it as afDefined without
  // premultiplying a second time.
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
