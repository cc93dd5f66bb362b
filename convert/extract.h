// Taking an icon (.ico, .cur or .icns) apart: each of its images written
// beside it as a PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/picture.h"
#include "icon/icon_set_writer.h"

namespace mefa {

class ByteSource;

// As a listing: larger files are not icons anyone made.
inline constexpr std::uint64_t kMaxExtractedIcoBytes = 64ull * 1024 * 1024;

// What names an extracted image: its size, depth and kind, and a cursor
// entry's hotspot.
struct ExtractedShape {
  std::int64_t width = 0;
  std::int64_t height = 0;
  int bits_per_pixel = 0;
  std::optional<Hotspot> hotspot;
};

// The path less the extension of its last part, if it has one: what the
// PNG names start with.
std::string PathLessExtension(const std::string& path);

// The PNG names for a file's entries, in directory order: "NAME-SIZE.png"
// ("NAME-WxH.png" when not square); entries sharing a size get their depth
// too ("NAME-32-8bpp.png"), and entries sharing that as well a number in
// directory order ("NAME-32-32bpp-2.png"). A cursor entry's name then
// carries its hotspot, so that -o builds the cursor again from the PNGs
// ("NAME-32-hotspot-3,2.png", convert/cursor_hotspot.h). `base` is the
// path less its extension.
std::vector<std::string> ExtractedNames(const std::string& base, const std::vector<ExtractedShape>& shapes);

// A line to show, with the paths inside it (so they can be escaped).
using ExtractionSink = std::function<void(const std::string& text, const std::vector<std::string>& paths)>;

// When an icon holds no image that can be taken out (only .icns can).
inline constexpr char kNothingToExtract[] = "The icon holds no PNG or ARGB image to extract";

struct ExtractionResult {
  std::size_t written = 0;
  std::size_t failed = 0;      // entries that could not be decoded, or 1 when none could be taken
  std::size_t not_taken = 0;   // entries past the first kMaxListedEntries
};

// One image an icon holds that can be taken out: what messages call it,
// its shape for its name, where its data lies, and how to decode that data.
struct ExtractableImage {
  std::string described;
  ExtractedShape shape;
  std::uint32_t offset = 0;
  std::uint32_t bytes = 0;
  std::function<Picture(std::span<const std::uint8_t>)> decode;
};

struct ExtractableImages {
  std::vector<ExtractableImage> images;
  std::size_t not_taken = 0;  // entries past the first kMaxListedEntries
};

// The icon's images as its listing finds them (an .icns file by its first
// bytes, else an .ico or .cur): every .ico or .cur entry, an .icns file's
// PNG elements and its ARGB ones of the modern types. Fails with "Not an
// icon file" for bytes that are none or more than kMaxExtractedIcoBytes.
ExtractableImages ListExtractableImages(ByteSource& icon);

// The image decoded from its data, which must lie wholly inside the icon;
// nothing when it cannot be, with the line that says why in `failure`.
std::optional<Picture> DecodeExtractableImage(ByteSource& icon, const ExtractableImage& image, std::string& failure);

// Reads the icon as a listing does (the same bounds: kMaxExtractedIcoBytes,
// the first kMaxListedEntries entries, one entry's data held at a time),
// decodes each entry (an .ico or .cur entry as convert/icon_entry.h has
// it; an .icns file's PNG elements, and its ARGB ones of the modern types)
// and writes it as an 8-bit RGBA PNG
// through the safe save, in the icon's own folder, named by
// ExtractedNames. Each PNG written is reported to `saved`; an entry that
// cannot be decoded is reported to `failed` and the rest go on; so is
// kNothingToExtract, counted as one failure, when there is none. Fails as a
// whole (exceptions of core/failures.h) when the file cannot be read, is
// not an icon ("Not an icon file"), or a PNG cannot be saved.
ExtractionResult ExtractIcon(const std::string& ico_path, const ExtractionSink& saved, const ExtractionSink& failed);

}  // namespace mefa
