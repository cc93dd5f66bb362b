// Hostile pictures as the sources of one icon (-o ICON SOURCE...): up to
// four, split by kSourceBreak, each named for a decoder, for none (its
// content chooses) or as an SVG, which a stand-in draws here from the
// document's first bytes instead of the drawing program. Eight option
// bytes lead: the form; a mask of sizes; flags (enlarge, trim, background)
// and in the high bits the background; the margin; the hotspot's x and y;
// an odd size; two bits per source for its name.
// What is written is read back and must be clean; among several, a size a
// picture was drawn at holds that picture's pixels as they are, its
// hotspot on the same pixel; one picture gives what it gives beside itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/icon_from_sources.h"
#include "convert/icon_set.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/straight_bgra.h"
#include "icon_fuzz_input.h"
#include "icon_readback.h"

namespace {

using mefa::IconForm;

constexpr std::string_view kSourceBreak = "--mefa-next--";
constexpr std::size_t kMostSources = 4;

struct FuzzedSource {
  std::string name;
  std::span<const std::uint8_t> bytes;
  mefa::PictureKind kind = mefa::PictureKind::kUnknown;
  std::optional<mefa::PictureSize> declared;
};

std::vector<std::span<const std::uint8_t>> Split(std::span<const std::uint8_t> bytes) {
  std::vector<std::span<const std::uint8_t>> parts;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t start = 0;
  while (parts.size() + 1 < kMostSources) {
    const std::size_t at = text.find(kSourceBreak, start);
    if (at == std::string_view::npos) break;
    parts.push_back(bytes.subspan(start, at - start));
    start = at + kSourceBreak.size();
  }
  parts.push_back(bytes.subspan(start));
  return parts;
}

// The stand-in drawing: a rectangle placed and coloured by the document's
// first eight bytes (straight BGRA), transparent around it; a document
// starting with 0xFF fails as a drawing librsvg refuses.
std::vector<mefa::Picture> StandInDrawing(std::span<const std::uint8_t> document, std::span<const int> sides) {
  if (!document.empty() && document[0] == 0xFF) throw mefa::InvalidPicture("SVG error: the stand-in refuses it");
  std::uint8_t shape[8] = {};
  std::copy_n(document.begin(), std::min(document.size(), sizeof shape), shape);
  std::vector<mefa::Picture> squares;
  for (const int side : sides) {
    if (side < 1 || side > 1024) mefa::ThrowIconImageNotValid();
    mefa::Picture square(side, side, mefa::PixelLayout::kBgra32);
    const int left = shape[0] * side / 256, top = shape[1] * side / 256;
    const int right = std::max(left + 1, side - shape[2] * side / 256), bottom = std::max(top + 1, side - shape[3] * side / 256);
    for (int y = top; y < std::min(bottom, side); ++y) {
      std::uint8_t* row = square.Row(y).data();
      for (int x = left; x < std::min(right, side); ++x) {
        if (shape[7] != 0) std::memcpy(row + x * 4, shape + 4, 4);
      }
    }
    squares.push_back(std::move(square));
  }
  return squares;
}

// The picture as it was drawn for a size: its pixels centred, the rest and
// every fully transparent pixel 0, 0, 0, 0.
mefa::Picture AsDrawn(const FuzzedSource& source, int side) {
  mefa::MemorySource bytes(source.bytes);
  const mefa::Picture straight = mefa::ToStraightBgra(mefa::DecodeKind(source.kind, bytes, mefa::kIconSetLimits));
  mefa::Picture square(side, side, mefa::PixelLayout::kBgra32);
  const int left = (side - straight.Width()) / 2, top = (side - straight.Height()) / 2;
  for (int y = 0; y < straight.Height(); ++y) {
    const std::uint8_t* in = straight.Row(y).data();
    std::uint8_t* out = square.Row(top + y).data() + left * 4;
    for (int x = 0; x < straight.Width(); ++x) {
      if (in[x * 4 + 3] != 0) std::memcpy(out + x * 4, in + x * 4, 4);
    }
  }
  return square;
}

int Longer(const FuzzedSource& source) {
  return static_cast<int>(std::max(source.declared->width, source.declared->height));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mefa::fuzz::OptionBytes options(std::span<const std::uint8_t>(data, size));
  const mefa::fuzz::RequestOptions o = mefa::fuzz::ReadRequestOptions(options);
  const std::uint8_t names = options.Next();
  const std::uint8_t hot_x = o.hot_x, hot_y = o.hot_y;
  mefa::IconSetRequest request = mefa::fuzz::FuzzedRequest(o);
  if (o.flags & 4) request.framing.background = mefa::ParseColour(mefa::fuzz::kFuzzBackgrounds[(o.flags >> 4) % 4]);

  std::vector<FuzzedSource> sources;
  for (const std::span<const std::uint8_t> part : Split(options.Rest())) {
    FuzzedSource source;
    const int pick = (names >> (2 * sources.size())) & 3;
    static const char* const kSuffixes[] = {"", ".png", ".jpg", ".svg"};
    source.name = "s" + std::to_string(sources.size()) + kSuffixes[pick];
    source.bytes = part;
    if (!mefa::IsSvgPath(source.name)) {
      mefa::MemorySource sniffed(part);
      source.kind = mefa::SetKindOf(source.name, sniffed);
      source.declared = mefa::fuzz::DeclaredSize(source.kind, part);
      if (source.declared && !mefa::fuzz::kFuzzPictureLimits.Allow(*source.declared)) return 0;
    }
    sources.push_back(source);
  }
  std::vector<std::string> paths;
  for (const FuzzedSource& source : sources) paths.push_back(source.name);
  const mefa::SourceOpener open = [&](std::size_t index, const std::function<void(mefa::OpenSource&)>& read) {
    mefa::MemorySource bytes(sources.at(index).bytes);
    mefa::OpenSource opened{bytes, StandInDrawing};
    read(opened);
  };

  std::vector<std::string> lines;
  mefa::MadeIcon icon;
  try {
    icon = mefa::IconFromSources(paths, open, request, [&](const std::string& line) { lines.push_back(line); });
  } catch (const mefa::BadRequest&) {
    const FuzzedSource& first = sources.front();
    if (request.form != IconForm::kCur) std::abort();
    // Refused only when outside the first picture's own pixels.
    if (first.declared && hot_x < first.declared->width && hot_y < first.declared->height) std::abort();
    return 0;
  } catch (const mefa::Failure& failure) {
    if (failure.Message().empty()) std::abort();
    return 0;
  }
  if (icon.result != mefa::ConversionResult::kConverted) return 0;
  if (sources.size() > 1 && (lines.empty() || !lines.back().starts_with("Sizes by source: "))) std::abort();

  const mefa::fuzz::ReadBackSet set = mefa::fuzz::ReadBack(icon.bytes, request.form);
  for (const auto& [size_written, image] : set.images) {
    if (sources.size() == 1) break;  // one picture alone is framed as beside itself
    const int side = size_written;  // for the lambda: clang 14 captures no bindings
    // Among several, a picture drawn for the size, the first named of them,
    // goes in as it is.
    const auto drawn = std::find_if(sources.begin(), sources.end(), [side](const FuzzedSource& source) {
      return source.declared && Longer(source) == side;
    });
    if (drawn == sources.end()) continue;
    if (!request.framing.background && !mefa::fuzz::SamePixels(image, AsDrawn(*drawn, side))) std::abort();
    if (request.form == IconForm::kCur && drawn == sources.begin()) {
      const int left = (side - static_cast<int>(drawn->declared->width)) / 2;
      const int top = (side - static_cast<int>(drawn->declared->height)) / 2;
      if (set.hotspots.at(side) != mefa::Hotspot{hot_x + left, hot_y + top}) std::abort();
    }
  }

  // One picture: the very icon it makes beside itself.
  const FuzzedSource& only = sources.front();
  if (sources.size() == 1 && only.declared) {
    mefa::MemorySource bytes(only.bytes);
    std::vector<std::string> beside_lines;
    const mefa::MadeIcon beside =
        mefa::IconSetOf(bytes, only.name, request, [&](const std::string& line) { beside_lines.push_back(line); });
    if (beside.result != icon.result || beside.bytes != icon.bytes || beside_lines != lines) std::abort();
  }
  return 0;
}
