// One icon from several sources: hand-drawn small sizes, an SVG for the
// rest, or pictures of several sizes, each size taken from the source that
// suits it best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_picture.h"
#include "convert/icon_set.h"
#include "core/picture.h"

namespace mefa {

class ByteSource;

// More sources could never all be used: there are 241 sizes.
inline constexpr std::size_t kMaxSources = 256;

// One-image icons take neither: what the companion says of them.
inline constexpr std::string_view kSetsOnlyText =
    "SVG and WebP pictures make icon sets: convert them with --sizes (e.g. --sizes windows).";

// By the extension, in any case.
bool IsSvgPath(const std::string& path);

// One picture's set beside it, as --sizes makes it for the companion and
// the window alike: an SVG drawn at each size, any other picture fitted.
ConversionResult ConvertSetBeside(const std::string& path, const IconSetRequest& request,
                                  const StatusSink& append_status);
// .svg or .webp, in any case.
bool IsSetsOnlyPath(const std::string& path);

// A picture drawn for a size (its longer side that size, at most): its
// pixels as they are, centred in the square; fully transparent pixels
// become 0, 0, 0, 0.
Picture UnscaledSquare(const Picture& picture, int size);

// What the choice needs to know of a source.
struct SourceShape {
  bool svg = false;
  int longer = 0;  // a picture's longer side (unused for an SVG)
};

// For each size, the source that gives it: a picture whose longer side is
// that size (drawn for it, taken unscaled); else the first SVG; else the
// smallest picture larger than the size; else, when upscaling, the largest
// picture. The first named wins a tie. Nothing for a size none can give.
std::vector<std::optional<std::size_t>> ChooseSources(std::span<const SourceShape> sources,
                                                      std::span<const int> sizes, bool upscale);

// Writes one icon at output_path from every source (absolute paths), each
// size from the source ChooseSources picks. Every source is read and
// checked first: one that fails fails the icon with its message (its path
// in front when there are several) and nothing is written. A status line
// says which source gave which sizes when there are several; sizes none
// can give are left out as for one picture. SVG sources are drawn at each
// size they give. Output through the safe save.
ConversionResult ConvertSourcesToIcon(const std::vector<std::string>& source_paths, const std::string& output_path,
                                      const IconSetRequest& request, const StatusSink& append_status);

// Draws an SVG source: one kBgra32 square per side, as RenderSvgSquares
// draws them for the file the document was read from.
using SvgDrawing = std::function<std::vector<Picture>(std::span<const std::uint8_t> document, std::span<const int> sides)>;

// A source while it is open: its bytes, and how to draw them.
struct OpenSource {
  ByteSource& bytes;
  SvgDrawing draw;
};

// Opens source `index` (of the names, in their order) and gives it to
// `read`, closing it once read: files for the companion, bytes in memory
// for tests.
using SourceOpener = std::function<void(std::size_t index, const std::function<void(OpenSource&)>& read)>;

// What ConvertSourcesToIcon makes of its sources short of saving: the same
// status lines but the last, the same failures. The paths need name no
// file: they say what each source is (by the extension an SVG or a
// picture's format) and stand for it in the messages; each is read through
// `open`.
MadeIcon IconFromSources(const std::vector<std::string>& source_paths, const SourceOpener& open,
                         const IconSetRequest& request, const StatusSink& append_status);

}  // namespace mefa
