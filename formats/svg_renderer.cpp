#include "formats/svg_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/failures.h"
#include "formats/svg_module_loader.h"

namespace mefa {
namespace {

// What the drawing process hands back ahead of the pixels.
struct Report {
  std::int32_t finished;  // 0 until the work ran to its end
  std::int32_t status;    // MefaSvgStatus
  double width;
  double height;
  char message[1024];
};
constexpr std::size_t kReportBytes = (sizeof(Report) + 15) / 16 * 16;

[[noreturn]] void ThrowSvgError(const std::string& why) { throw InvalidPicture("SVG error: " + why); }

// In the drawing process: parse, draw every size.
void Draw(const MefaSvgModule* module, std::span<std::uint8_t> area, std::span<const std::uint8_t> document,
          const std::string& path, std::span<const int> sizes) {
  Report& report = *reinterpret_cast<Report*>(area.data());
  SilenceSvgModule();
  MefaSvgDocument* handle = nullptr;
  report.status = module->open(document.data(), document.size(), path.c_str(), &handle, &report.width,
                               &report.height, report.message, sizeof report.message);
  if (report.status == MEFA_SVG_OK) {
    std::size_t offset = kReportBytes;
    for (const int side : sizes) {
      const SvgPlacement place = PlaceSvgViewport(report.width, report.height, side);
      report.status = module->render(handle, side, place.x, place.y, place.width, place.height, area.data() + offset,
                                     report.message, sizeof report.message);
      if (report.status != MEFA_SVG_OK) break;
      offset += static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4;
    }
    module->close(handle);
  }
  report.finished = 1;
}

}  // namespace

SvgPlacement PlaceSvgViewport(double width, double height, int side) {
  const bool wide = width >= height;
  const double ratio = wide ? height / width : width / height;
  const int shorter = std::clamp(static_cast<int>(std::lround(ratio * side)), 1, side);
  const int w = wide ? side : shorter;
  const int h = wide ? shorter : side;
  return {(side - w) / 2, (side - h) / 2, w, h};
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

std::vector<Picture> RenderSvgSquares(std::span<const std::uint8_t> document, const std::string& path_utf8,
                                      std::span<const int> sizes) {
  if (document.size() > kMaxSvgFileBytes) {
    ThrowSvgError("the file is larger than " + std::to_string(kMaxSvgFileBytes >> 20) + " MiB");
  }
  std::uint64_t bytes = kReportBytes;
  for (const int side : sizes) {
    if (side < 1 || side > 1024) ThrowIconImageNotValid();
    bytes += static_cast<std::uint64_t>(side) * side * 4;
  }
  // Loaded here, not in the drawing process: with several conversions at
  // once, another thread may hold the dynamic loader's locks when the
  // process is copied, and a copy that loaded libraries could hang on them.
  const MefaSvgModule* module = &LoadSvgModule();
  std::vector<std::uint8_t> area(bytes);
  const ConfinedEnd end = RunConfined(
      bytes, kSvgRenderSeconds, kSvgRenderMebibytes,
      [&](std::span<std::uint8_t> shared) { Draw(module, shared, document, path_utf8, sizes); }, area);
  if (end == ConfinedEnd::kTooSlow) {
    ThrowSvgError("the drawing takes longer than " + std::to_string(kSvgRenderSeconds) + " seconds to render");
  }
  Report report;
  std::memcpy(&report, area.data(), sizeof report);
  report.message[sizeof report.message - 1] = '\0';
  if (end == ConfinedEnd::kTooCostly || !report.finished) {
    ThrowSvgError("the drawing cannot be rendered within " + std::to_string(kSvgRenderMebibytes) + " MiB and " +
                  std::to_string(kSvgRenderSeconds) + " seconds");
  }
  switch (report.status) {
    case MEFA_SVG_OK: break;
    case MEFA_SVG_NO_SIZE:
      ThrowSvgError("the document has no usable size; its svg element needs a width and height, or a viewBox");
    default: ThrowSvgError(*report.message ? report.message : "the document cannot be rendered");
  }
  std::vector<Picture> squares;
  std::size_t offset = kReportBytes;
  for (const int side : sizes) {
    const std::size_t square_bytes = static_cast<std::size_t>(side) * side * 4;
    squares.push_back(StraightFromPremultiplied({area.data() + offset, square_bytes}, side));
    offset += square_bytes;
  }
  return squares;
}

}  // namespace mefa
