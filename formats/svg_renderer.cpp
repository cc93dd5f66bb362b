#include "formats/svg_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "core/failures.h"
#include "formats/svg_module/svg_draw_protocol.h"
#include "formats/svg_module/svg_placement.h"
#include "formats/svg_module_loader.h"

namespace mefa {
namespace {

[[noreturn]] void ThrowSvgError(const std::string& why) { throw InvalidPicture("SVG error: " + why); }

// What a drawing process wrote, on one line: it may have been taken over,
// and a line break of its own (CR, LF, or U+2028 and U+2029, which break
// lines in a text box) would show as a line of the programs'. librsvg's
// XML errors end with one.
std::string OneLine(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    const bool separator = text.starts_with("\xe2\x80\xa8") || text.starts_with("\xe2\x80\xa9");
    const bool breaks = separator || text.front() == '\r' || text.front() == '\n';
    line += breaks ? ' ' : text.front();
    text.remove_prefix(separator ? 3 : 1);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

constexpr std::uint64_t RoundUp16(std::uint64_t bytes) { return (bytes + 15) / 16 * 16; }

// The area's layout: the header, the sides, the document, the squares.
struct Layout {
  std::uint64_t document_offset = 0;
  std::uint64_t pixels_offset = 0;
  std::uint64_t bytes = 0;
};

Layout LayOut(std::uint64_t document_bytes, std::span<const int> sizes) {
  Layout layout;
  layout.document_offset = RoundUp16(sizeof(MefaSvgDrawHeader) + sizes.size() * sizeof(std::int32_t));
  layout.pixels_offset = RoundUp16(layout.document_offset + document_bytes);
  layout.bytes = layout.pixels_offset;
  for (const int side : sizes) layout.bytes += static_cast<std::uint64_t>(side) * side * 4;
  return layout;
}

void WriteRequest(std::span<std::uint8_t> area, const Layout& layout, std::span<const std::uint8_t> document,
                  std::span<const int> sizes, bool check_scripting) {
  MefaSvgDrawHeader header{};
  header.magic = MEFA_SVG_DRAW_MAGIC;
  header.size_count = static_cast<std::uint32_t>(sizes.size());
  header.document_offset = layout.document_offset;
  header.document_bytes = document.size();
  header.pixels_offset = layout.pixels_offset;
  header.cpu_seconds = kSvgRenderSeconds;
  header.address_mebibytes = static_cast<std::uint32_t>(kSvgRenderMebibytes);
  header.check_scripting = check_scripting ? 1 : 0;
  std::memcpy(area.data(), &header, sizeof header);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::int32_t side = sizes[i];
    std::memcpy(area.data() + sizeof header + i * sizeof side, &side, sizeof side);
  }
  if (!document.empty()) std::memcpy(area.data() + layout.document_offset, document.data(), document.size());
}

SvgScripting ScriptingFound(std::int32_t found) {
  switch (found) {
    case MEFA_SVG_SCRIPTING_NONE: return SvgScripting::kNone;
    case MEFA_SVG_SCRIPTING_SCRIPT: return SvgScripting::kScriptElement;
    case MEFA_SVG_SCRIPTING_EVENT: return SvgScripting::kEventAttribute;
    case MEFA_SVG_SCRIPTING_LINK: return SvgScripting::kScriptLink;
    case MEFA_SVG_SCRIPTING_FOREIGN: return SvgScripting::kForeignObject;
    case MEFA_SVG_SCRIPTING_HTML: return SvgScripting::kHtmlElement;
    case MEFA_SVG_SCRIPTING_STYLESHEET: return SvgScripting::kStyleSheet;
    default: return SvgScripting::kCannotBeChecked;
  }
}

// Runs the request in a drawing process; `area` receives the shared area
// when it ends by itself.
ConfinedEnd InDrawingProcess(const Layout& layout, std::span<const std::uint8_t> document, std::FILE* opened,
                             std::span<const int> sizes, bool check_scripting, std::vector<std::uint8_t>& area) {
  return DrawApart(
      layout.bytes,
      [&](std::span<std::uint8_t> shared) { WriteRequest(shared, layout, document, sizes, check_scripting); },
      opened, {kSvgRenderSeconds, kSvgWallSeconds, kSvgRenderMebibytes}, area);
}

MefaSvgDrawHeader Report(std::span<const std::uint8_t> area) {
  MefaSvgDrawHeader report;
  std::memcpy(&report, area.data(), sizeof report);
  report.message[sizeof report.message - 1] = '\0';
  return report;
}

std::string LimitsText() {
  return "the drawing cannot be rendered within " + std::to_string(kSvgRenderMebibytes) + " MiB and " +
         std::to_string(kSvgRenderSeconds) + " seconds";
}

}  // namespace

SvgPlacement PlaceSvgViewport(double width, double height, int side) {
  const MefaSvgPlace place = MefaPlaceSvgViewport(width, height, side);
  return {place.x, place.y, place.width, place.height};
}

Picture StraightFromPremultiplied(std::span<const std::uint8_t> pixels, int side) {
  Picture square(side, side, PixelLayout::kBgra32);
  for (int y = 0; y < side; ++y) {
    const std::uint8_t* in = pixels.data() + static_cast<std::size_t>(y) * side * 4;
    std::uint8_t* out = square.Row(y).data();
    for (int x = 0; x < side; ++x, in += 4, out += 4) {
      const unsigned alpha = in[3];
      if (alpha == 0) continue;  // stays 0, 0, 0, 0
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::min(255u, (in[c] * 255u + alpha / 2) / alpha));
      out[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return square;
}

std::vector<Picture> RenderSvgSquares(std::span<const std::uint8_t> document, std::FILE* opened,
                                      std::span<const int> sizes) {
  if (document.size() > kMaxSvgFileBytes) {
    ThrowSvgError("the file is larger than " + std::to_string(kMaxSvgFileBytes >> 20) + " MiB");
  }
  for (const int side : sizes) {
    if (side < 1 || side > 1024) ThrowIconImageNotValid();
  }
  const Layout layout = LayOut(document.size(), sizes);
  std::vector<std::uint8_t> area(layout.bytes);
  const ConfinedEnd end = InDrawingProcess(layout, document, opened, sizes, false, area);
  return SquaresFromDrawing(area, document.size(), sizes, end);
}

std::vector<Picture> SquaresFromDrawing(std::span<const std::uint8_t> area, std::uint64_t document_bytes,
                                        std::span<const int> sizes, ConfinedEnd end) {
  const Layout layout = LayOut(document_bytes, sizes);
  if (area.size() < layout.bytes) ThrowIconImageNotValid();
  if (end == ConfinedEnd::kTooSlow) {
    ThrowSvgError("the drawing takes longer than " + std::to_string(kSvgRenderSeconds) + " seconds to render");
  }
  if (end == ConfinedEnd::kStalled) {
    ThrowSvgError("the drawing did not finish within " + std::to_string(kSvgWallSeconds) + " seconds");
  }
  const MefaSvgDrawHeader report = Report(area);
  const std::string message = OneLine(report.message);
  if (report.status == MEFA_SVG_DRAW_NO_MODULE || report.status == MEFA_SVG_DRAW_NO_SANDBOX) {
    ThrowSvgError(message);
  }
  // A crash is the document's (or a library's) fault, not a limit: nothing
  // more time or memory would change.
  if (end == ConfinedEnd::kOverMemory) ThrowSvgError(LimitsText());
  if (end == ConfinedEnd::kCrashed) ThrowSvgError("the SVG cannot be drawn");
  if (end == ConfinedEnd::kLost) ThrowSvgError("the drawing program did not say how the drawing ended");
  if (!report.finished) {
    ThrowSvgError(report.status != MEFA_SVG_OK && !message.empty() ? message : "the SVG cannot be drawn");
  }
  switch (report.status) {
    case MEFA_SVG_OK: break;
    case MEFA_SVG_NO_SIZE:
      ThrowSvgError("the document has no usable size; its svg element needs a width and height, or a viewBox");
    default: ThrowSvgError(!message.empty() ? message : "the document cannot be rendered");
  }
  std::vector<Picture> squares;
  std::size_t offset = static_cast<std::size_t>(layout.pixels_offset);
  for (const int side : sizes) {
    const std::size_t square_bytes = static_cast<std::size_t>(side) * side * 4;
    squares.push_back(StraightFromPremultiplied(area.subspan(offset, square_bytes), side));
    offset += square_bytes;
  }
  return squares;
}

SvgScripting CheckSvgScripting(std::span<const std::uint8_t> document, std::FILE* opened) {
  if (document.size() > kMaxSvgFileBytes) return SvgScripting::kCannotBeChecked;
  const Layout layout = LayOut(document.size(), {});
  std::vector<std::uint8_t> area(layout.bytes);
  if (InDrawingProcess(layout, document, opened, {}, true, area) != ConfinedEnd::kDone) {
    return SvgScripting::kCannotBeChecked;
  }
  const MefaSvgDrawHeader report = Report(area);
  return report.finished ? ScriptingFound(report.scripting) : SvgScripting::kCannotBeChecked;
}

}  // namespace mefa
