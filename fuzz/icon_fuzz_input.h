// What the icon-making fuzz targets share: option bytes taken from the
// front of an input, the picture's kind and size read from its header as
// the set commands would see them, and a request built from options.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/icon_request.h"
#include "convert/picture_kind.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"

namespace mefa::fuzz {

// Options read off the front of the input; past its end every option is 0.
class OptionBytes {
 public:
  explicit OptionBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t Next() {
    if (bytes_.empty()) return 0;
    const std::uint8_t value = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return value;
  }
  std::string Text(std::size_t length) {
    length = std::min(length, bytes_.size());
    std::string text(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length));
    bytes_ = bytes_.subspan(length);
    return text;
  }
  std::span<const std::uint8_t> Rest() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Names that send the same bytes to each decoder, or to the content sniffer.
inline const char* const kPictureNames[] = {"p.png", "p.jpg",  "p.bmp", "p.gif", "p.webp", "p",     "p.dat", "P.PNG",
                                            "p.JPEG", "p.jfif", "p.Bmp", "p.jpe", "p.WebP", "p.GIF", "p.txt", "p."};

// Large enough for every reduction path, small enough for quick runs.
inline constexpr PictureLimits kFuzzPictureLimits{2048, 1 << 20};

// The picture's full size as its decoder's header check refuses it with no
// pixels allowed; nothing when the bytes fail before that.
inline std::optional<PictureSize> DeclaredSize(PictureKind kind, std::span<const std::uint8_t> bytes) {
  if (kind == PictureKind::kUnknown) return std::nullopt;
  try {
    MemorySource source(bytes);
    DecodeKind(kind, source, PictureLimits{0, 0});
  } catch (const PictureTooLarge& refusal) {
    return refusal.Size();
  } catch (const Failure&) {
  }
  return std::nullopt;
}

// Whether a set command should spend a run on the bytes: what they declare
// within the fuzzing limits (what fails before its size is known fails fast).
inline bool WorthDecoding(PictureKind kind, std::span<const std::uint8_t> bytes) {
  const std::optional<PictureSize> size = DeclaredSize(kind, bytes);
  return !size || kFuzzPictureLimits.Allow(*size);
}

// "#rrggbb", "#rrggbbaa" or a name, parsed; a colour that parses is the
// same in upper case, and one given in hex says back its digits.
inline std::optional<Colour> FuzzedColour(const std::string& text) {
  const std::optional<Colour> colour = ParseColour(text);
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (ParseColour(upper) != colour) std::abort();
  if (colour && !text.empty() && text[0] == '#') {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex = "#";
    for (const std::uint8_t channel : {colour->red, colour->green, colour->blue, colour->alpha}) {
      hex += kDigits[channel >> 4];
      hex += kDigits[channel & 15];
    }
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (hex.compare(0, lower.size(), lower) != 0 || (lower.size() == 7 && colour->alpha != 255)) std::abort();
  }
  return colour;
}

// The sizes a mask picks from the form's own (an .icns's, or common .ico
// ones), and one odd size for an .ico or .cur; at least one.
inline std::vector<int> FuzzedSizes(IconForm form, std::uint8_t mask, std::uint8_t odd) {
  static constexpr int kIcoSizes[] = {16, 20, 24, 32, 48, 64, 128, 256};
  static constexpr int kIcnsSizes[] = {16, 32, 64, 128, 256, 512, 1024};
  std::vector<int> sizes;
  if (form == IconForm::kIcns) {
    for (std::size_t i = 0; i < std::size(kIcnsSizes); ++i) {
      if (mask & (1u << i)) sizes.push_back(kIcnsSizes[i]);
    }
    if (sizes.empty()) sizes.push_back(kIcnsSizes[odd % std::size(kIcnsSizes)]);
    return sizes;
  }
  for (std::size_t i = 0; i < std::size(kIcoSizes); ++i) {
    if (mask & (1u << i)) sizes.push_back(kIcoSizes[i]);
  }
  if (sizes.empty() || odd >= 128) sizes.push_back(16 + odd % 241);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

// The seven option bytes of a request, in this order: the form, a mask of
// sizes, flags (1 enlarge, 2 trim; the others the caller's), the margin,
// the hotspot's x and y, an odd size.
struct RequestOptions {
  std::uint8_t form = 0, mask = 0, flags = 0, pad = 0, hot_x = 0, hot_y = 0, odd = 0;
};

inline RequestOptions ReadRequestOptions(OptionBytes& options) {
  RequestOptions o;
  for (std::uint8_t* field : {&o.form, &o.mask, &o.flags, &o.pad, &o.hot_x, &o.hot_y, &o.odd}) *field = options.Next();
  return o;
}

// The request they make; the background is the caller's to choose.
inline IconSetRequest FuzzedRequest(const RequestOptions& o) {
  IconSetRequest request;
  request.form = static_cast<IconForm>(o.form % 3);
  request.sizes = FuzzedSizes(request.form, o.mask, o.odd);
  request.upscale = (o.flags & 1) != 0;
  request.framing.trim = (o.flags & 2) != 0;
  request.framing.pad_percent = o.pad % (kMaxPadPercent + 1);
  request.hotspot = Hotspot{o.hot_x, o.hot_y};
  return request;
}

// Backgrounds for targets that do not fuzz the colour's text.
inline const char* const kFuzzBackgrounds[] = {"white", "#00000080", "#203040", "transparent"};

}  // namespace mefa::fuzz
