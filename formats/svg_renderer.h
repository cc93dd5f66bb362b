// SVG documents drawn directly at each icon size by the SVG module, which
// is loaded only here, so that the programs start without librsvg; the
// drawing runs in a process of its own, so that a costly document cannot
// take them down.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/picture.h"

namespace mefa {

// Larger files are refused unread: icon masters are tens of kilobytes.
inline constexpr std::uint64_t kMaxSvgFileBytes = 8ull * 1024 * 1024;
// What the drawing process may take, all sizes together.
inline constexpr int kSvgRenderSeconds = 4;
inline constexpr std::uint64_t kSvgRenderMebibytes = 512;

// Where a document's viewport of width x height goes in a square of side
// `side`: the longer side fills it, the shorter is rounded (at least 1),
// centred on whole pixels.
struct SvgPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
SvgPlacement PlaceSvgViewport(double width, double height, int side);

// One kBgra32 square per size (sizes 1 to 1024), the viewport fitted and
// centred, transparent around it. `path_utf8` is the document's absolute
// path: hrefs reach only files in its folder and below. With no sizes the
// document is only checked. Fails with InvalidPicture: "SVG error: ..." for
// a document librsvg refuses, one without a usable size, one over the
// limits above, or when the module is not installed.
std::vector<Picture> RenderSvgSquares(std::span<const std::uint8_t> document, const std::string& path_utf8,
                                      std::span<const int> sizes);

// Cairo's premultiplied BGRA as straight kBgra32.
Picture StraightFromPremultiplied(std::span<const std::uint8_t> pixels, int side);

}  // namespace mefa
