// Where a cursor's hotspot lands in each entry. It is given in a picture's
// own pixels (by --hotspot, or by the picture's name), whatever scale the
// picture was decoded at, and each entry takes it through the same fit as
// its pixels.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.h"
#include "icon/icon_set_writer.h"
#include "scale/fit_square.h"

namespace mefa {

// "X,Y", each a whole number from 0 to 65535 (a cursor entry's field).
std::optional<Hotspot> ParseHotspot(std::string_view text);

// What --extract puts at the end of a cursor image's name, before ".png":
// "-hotspot-X,Y".
std::string HotspotNameSuffix(Hotspot hotspot);
// The hotspot a file's name carries: its name less its extension ends in
// HotspotNameSuffix's text ("arrow-32-hotspot-3,2.png"). Nothing for
// another name.
std::optional<Hotspot> HotspotInName(const std::string& path);

// A point of a picture in its pixels: pixel (x, y) covers [x, x + 1) across
// and [y, y + 1) down.
struct PicturePoint {
  double x = 0;
  double y = 0;
};

// How a source's own pixels reach its squares: the picture's own size,
// the decoded pixels (each `denominator` of its own a side), and the part
// of those that is fitted.
struct HotspotSource {
  PictureSize own;
  int denominator = 1;
  PixelRect crop;
};

// The square's pixel under the point (in the source's own pixels), through
// the same fit as the pixels: the crop, the placement in the square less
// its margin. Clamped to the square.
Hotspot FittedHotspot(PicturePoint point, const HotspotSource& source, int size, int pad_percent);

// The square's pixel under the point of a picture of width x height put
// into it unscaled and centred. Clamped to the square.
Hotspot UnscaledHotspot(PicturePoint point, int width, int height, int size);

// Each source's hotspot in its own pixels, given the sources in order.
// With `asked` (--hotspot): that pixel of the first source, carried to
// each other in proportion to their sizes (the same drawing at another
// size). Without it: the pixel a source's name carries (HotspotInName);
// else the first source's (its name's, else 0,0), carried over. A hotspot
// outside its picture fails with BadRequest as soon as that source is
// added.
class CursorHotspots {
 public:
  explicit CursorHotspots(std::optional<Hotspot> asked) : asked_(asked) {}
  void Add(const std::string& path, PictureSize own);
  // Source i's, in its own pixels.
  PicturePoint Of(std::size_t i) const;

 private:
  std::optional<Hotspot> asked_;
  std::optional<Hotspot> first_;  // in the first source's pixels
  std::vector<PictureSize> own_;
  std::vector<std::optional<Hotspot>> named_;
};

}  // namespace mefa
