// Icons read back and changed one image at a time: what the window shows
// of an icon it wrote, and a hand-made picture put in for one of its sizes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_picture.h"
#include "core/picture.h"

namespace mefa {

// One image of an icon as a reader gets it from the file.
struct IconImage {
  int width = 0;
  int height = 0;
  Picture picture;  // kBgra32, straight alpha
};

// Every image of the icon, in directory order, decoded from the file
// itself, with the bounds of a listing (kMaxExtractedIcoBytes, the first
// kMaxListedEntries entries). Fails with "Not an icon file" for anything
// else, and with the entry's own failure for an image that cannot be
// decoded.
std::vector<IconImage> ReadIconImages(const std::string& icon_path);

// The same from the icon's bytes.
std::vector<IconImage> IconImagesOf(std::span<const std::uint8_t> icon);

// The icon's bytes with the square in for its image of the square's size:
// the other images keep their bytes and directory fields, in their order;
// a cursor stays a cursor, the new image keeping the old one's hotspot.
// Fails with "Not an icon file", "Icon image is not valid" for an entry
// whose data is not wholly in the file, and "The icon holds no N x N
// image".
std::vector<std::uint8_t> IconWithImageReplaced(std::span<const std::uint8_t> icon, const Picture& square);

// The status line after a replacement.
std::string ReplacedText(int size, const std::string& icon_path, const std::string& picture_path, bool unscaled);

// Puts the picture in for the icon's size × size image: a picture whose
// longer side is that size goes in unscaled and centred (as a source drawn
// for the size does), any other is fitted to the size; an SVG is drawn at
// it. The other images keep their bytes and directory fields, in their
// order; the icon is written again through the safe save, in the folder
// it was read from. A picture that is refused (kSetRefusalText), of no
// format read (kSetUnsupportedTypeText) or fails, or an icon without that
// size ("The icon holds no N x N image") changes nothing.
ConversionResult ReplaceIconImage(const std::string& icon_path, int size, const std::string& picture_path,
                                  const StatusSink& append_status);

}  // namespace mefa
