/*
 * Builds an icon object from a colour bitmap and a mask, and gives copies of its images back.
 * CreateIconIndirect converts both bitmaps into new images, so the icon shares no pixels with the
 * caller's, and GetIconInfo copies them again for the same reason.
 */
#include "icon/icon_handle.h"

#include "icon/colour_image.h"
#include "imaging/pixel_reader.h"

namespace mefa {
namespace {

// The mask at 1 bit per pixel: 0 where the given mask is black (the colour
// image shows), 1 elsewhere. Null when the mask cannot be read.
HBITMAP MakeMonochromeMask(const PixelStore& mask) {
  if (!StoreIsReadable(mask)) return nullptr;
  BitmapInfoHeader header;
  header.biWidth = mask.Width();
  header.biHeight = mask.Height();
  header.biBitCount = 1;
  HBITMAP bits = CreateDibSection(header);
  if (!bits) return nullptr;
  bits->kind = THandleType::bmDDB;
  bits->colour_table = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
  const PixelReader reader(mask);
  for (int y = 0; y < mask.Height(); ++y) {
    const auto from = mask.RowFromTop(y);
    const auto to = bits->RowFromTop(y);
    for (int x = 0; x < mask.Width(); ++x) {
      if (reader.IsBlack(from, x)) continue;
      // The leftmost pixel is the high bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      to[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  return bits;
}

// A deep copy, so that changes to the caller's bitmap cannot reach the icon, which other handles
// may share.
HBITMAP CopyOf(const HBITMAP& store) { return store ? std::make_shared<PixelStore>(*store) : nullptr; }

}  // namespace

HICON CreateIconIndirect(const ICONINFO& info) {
  // Must come first, as the size comparison reads through both handles.
  if (!info.hbmMask || !info.hbmColor) return nullptr;
  if (info.hbmMask->Width() != info.hbmColor->Width() || info.hbmMask->Height() != info.hbmColor->Height()) {
    return nullptr;
  }
  auto icon = std::make_shared<IconObject>();
  icon->colour = MakeIconColourImage(*info.hbmColor);
  icon->mask = MakeMonochromeMask(*info.hbmMask);
  if (!icon->colour || !icon->mask) return nullptr;
  return icon;
}

bool GetIconInfo(const HICON& icon, ICONINFO& info) {
  if (!icon) return false;
  // Clears what the caller had there; both hotspot fields end up 0.
  info = ICONINFO{};
  info.fIcon = kIconInfoTrue;
  info.hbmColor = CopyOf(icon->colour);
  info.hbmMask = CopyOf(icon->mask);
  return true;
}

}  // namespace mefa
