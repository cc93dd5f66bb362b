// SVG documents drawn directly at each icon size by the SVG module, which
// only a drawing program of its own loads (mefa-pix-svg-draw), so that the
// programs start without librsvg, a costly document cannot take them down
// and a hostile one is shut in a sandbox away from everything else.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/picture.h"
#include "formats/svg_module_loader.h"

namespace mefa {

// Larger files are refused unread: icon masters are tens of kilobytes.
inline constexpr std::uint64_t kMaxSvgFileBytes = 8ull * 1024 * 1024;
// What the drawing program may take, all sizes together: processor time,
// so that waiting for a processor beside other jobs never fails a drawing,
// and a generous wall-clock guard for one that waits on something instead.
inline constexpr int kSvgRenderSeconds = 4;
inline constexpr int kSvgWallSeconds = 30;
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

// Whether a document holds scripting: what a browser would run when the
// file is opened from a site, or what could carry it.
enum class SvgScripting {
  kNone,
  kCannotBeChecked,  // not strictly readable XML, or not looked at
  kScriptElement,
  kEventAttribute,
  kScriptLink,       // a javascript: URL
  kForeignObject,
  kHtmlElement,
  kStyleSheet,       // an xml-stylesheet instruction, which may name XSLT
};

// One kBgra32 square per size (sizes 1 to 1024), the viewport fitted and
// centred, transparent around it. `document` holds the bytes read from
// `opened`: hrefs reach only regular files in the folder that file really
// sits in and below. With no sizes the document is only checked. Fails
// with InvalidPicture: "SVG error: ..." for a document librsvg refuses, one
// without a usable size, one over the limits above, one whose drawing
// crashes, or when the module or its drawing program is not installed.
std::vector<Picture> RenderSvgSquares(std::span<const std::uint8_t> document, std::FILE* opened,
                                      std::span<const int> sizes);

// What `document` (read from `opened`) holds in the way of scripting, as a
// drawing process of its own finds it: the document is parsed there (the
// programs never parse it) and librsvg is not called, so a drawing that
// went wrong cannot vouch for the document. A check that fails or goes
// over the limits gives kCannotBeChecked; fails with InvalidPicture only
// as RenderSvgSquares does when the drawing program cannot be used.
SvgScripting CheckSvgScripting(std::span<const std::uint8_t> document, std::FILE* opened);

// The squares a drawing left in its area: `area` is the copy taken when its
// drawing process ended as `end` says, laid out for a document of
// `document_bytes` and `sizes`. Read as a process that may have been taken
// over left it: of its header only the status, whether it finished and the
// message (cut to its field, its line breaks and line separators made
// spaces) are read. Fails as RenderSvgSquares does, and
// with "Icon image is not valid" for an area shorter than its layout.
std::vector<Picture> SquaresFromDrawing(std::span<const std::uint8_t> area, std::uint64_t document_bytes,
                                        std::span<const int> sizes, ConfinedEnd end);

// Cairo's premultiplied BGRA as straight kBgra32.
Picture StraightFromPremultiplied(std::span<const std::uint8_t> pixels, int side);

}  // namespace mefa
