// Icons read back and changed one image at a time: what the window shows
// of an icon it wrote, and a hand-made picture put in for one of its sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_picture.h"
#include "convert/extract.h"
#include "core/picture.h"
#include "icon/ico_listing.h"

namespace mefa {

// The bounds an icon is read back and rewritten with, as --extract keeps
// them: the listing's entries and bytes, each image up to 1024 a side
// (kIcoEntryLimits), and pixels in all enough for every size from 16 to
// 256 (5.6 megapixels) with room to spare. Over any, the icon is refused
// with IconTooLarge:
//   "The icon holds more than 1000 images"
//   "The icon is larger than 64 MiB"
//   "Image N of the icon is larger than 1024 pixels a side"
//   "The icon's images are more than 16 megapixels in all"
//   "The icon would be larger than 64 MiB with the new image"
inline constexpr std::size_t kMaxReadBackEntries = kMaxListedEntries;
inline constexpr std::uint64_t kMaxReadBackBytes = kMaxExtractedIcoBytes;
inline constexpr std::int64_t kMaxReadBackPixels = 16'000'000;

// One image of an icon as a reader gets it from the file.
struct IconImage {
  int width = 0;
  int height = 0;
  Picture picture;  // kBgra32, straight alpha
};

// Every image of the icon, in directory order, decoded from the file
// itself within the bounds above, which are checked on the listing before
// anything is decoded and held to while decoding; each entry's data is
// read and decoded one at a time. Fails with "Not an icon file" for
// anything else, and with the entry's own failure for an image that cannot
// be decoded (its data not wholly in the file: "Icon image is not valid").
std::vector<IconImage> ReadIconImages(const std::string& icon_path);

// The same from the icon's bytes.
std::vector<IconImage> IconImagesOf(std::span<const std::uint8_t> icon);

// The icon's bytes with the square in for its image of the square's size:
// the other images keep their bytes and directory fields, in their order;
// a cursor stays a cursor, the new image keeping the old one's hotspot.
// Data that entries share is written once, still shared. Fails as
// ReadIconImages would on the result (IconTooLarge), with "Not an icon
// file", "Icon image is not valid" for an entry whose data is not wholly
// in the file, and "The icon holds no N x N image".
std::vector<std::uint8_t> IconWithImageReplaced(std::span<const std::uint8_t> icon, const Picture& square);

// The status line after a replacement.
std::string ReplacedText(int size, const std::string& icon_path, const std::string& picture_path, bool unscaled);

// Puts the picture in for the icon's size × size image: a picture whose
// longer side is that size goes in unscaled and centred (as a source drawn
// for the size does), any other is fitted to the size; an SVG is drawn at
// it. The other images keep their bytes and directory fields, in their
// order; the icon is written again through the safe save, in the folder
// it was read from. A picture that is refused (kSetRefusalText), of no
// format read (kSetUnsupportedTypeText) or fails, an icon without that
// size ("The icon holds no N x N image") or over a bound above changes
// nothing.
ConversionResult ReplaceIconImage(const std::string& icon_path, int size, const std::string& picture_path,
                                  const StatusSink& append_status);

}  // namespace mefa
