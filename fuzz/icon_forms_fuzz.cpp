// A hostile picture through every form --sizes makes beside it: .ico, .cur
// and .icns, any sizes, with or without enlarging, trimmed, padded, on a
// background colour given as text, with a hotspot; named for any decoder,
// or for none so that its content chooses. Eight option bytes lead the
// input: the form; a mask of sizes; flags (enlarge, trim, background,
// compare with the .ico) and in the high four bits the name; the margin;
// the hotspot's x and y; an odd size; the length of the colour's text,
// which follows the eight. The picture is the rest. What is written is read back as any reader
// would and must be clean; the margin must be clear and a background
// opaque behind everything; a cursor's hotspot must come from the
// picture's own pixels, and its images must be the .ico's.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "convert/icon_set.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "icon_fuzz_input.h"
#include "icon_readback.h"
#include "scale/fit_square.h"
#include "scale/framing.h"

namespace {

using mefa::IconForm;

struct Made {
  mefa::MadeIcon icon;
  std::vector<std::string> lines;
};

std::optional<Made> Make(std::span<const std::uint8_t> picture, const std::string& name,
                         const mefa::IconSetRequest& request) {
  Made made;
  mefa::MemorySource source(picture);
  try {
    made.icon = mefa::IconSetOf(source, name, request, [&](const std::string& line) { made.lines.push_back(line); });
  } catch (const mefa::BadRequest& refusal) {
    if (request.form != IconForm::kCur || refusal.Message().empty()) std::abort();
    throw;
  } catch (const mefa::Failure& failure) {
    if (failure.Message().empty()) std::abort();
    return std::nullopt;
  } catch (const mefa::PictureTooLarge&) {
    std::abort();  // a decoder's refusal must become the status line
  }
  return made;
}

// The sizes written are those asked for, but for the ones a status line
// says were left out and the one written instead.
void CheckSizes(const mefa::fuzz::ReadBackSet& set, const mefa::IconSetRequest& request,
                const std::vector<std::string>& lines) {
  if (lines.empty()) {
    if (set.images.size() != request.sizes.size()) std::abort();
    for (const int size : request.sizes) {
      if (!set.images.contains(size)) std::abort();
    }
    return;
  }
  if (lines.size() != 1 || request.upscale || !lines[0].starts_with("Left out, as larger than the picture")) {
    std::abort();
  }
  const bool instead = lines[0].find("Written instead: ") != std::string::npos;
  for (const auto& [side, image] : set.images) {
    const bool asked = std::find(request.sizes.begin(), request.sizes.end(), side) != request.sizes.end();
    if (!asked && !(instead && set.images.size() == 1)) std::abort();
  }
}

// A hotspot inside the picture's own pixels, neither trimmed nor padded,
// lands on the pixel its centre is scaled to, whatever scale the picture
// was decoded at: within a pixel, and within one more for a JPEG, which a
// reduced decoding may place in the square a row or column apart from
// where its full size would go.
void CheckHotspots(const mefa::fuzz::ReadBackSet& set, mefa::Hotspot hotspot, mefa::PictureSize size, bool jpeg) {
  const double near = jpeg ? 2.0 : 1.0;
  const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  for (const auto& [side, at] : set.hotspots) {
    const mefa::PixelRect place = mefa::PlaceInSquare(width, height, side);
    const double x = place.x + (hotspot.x + 0.5) * place.width / width - 0.5;
    const double y = place.y + (hotspot.y + 0.5) * place.height / height - 0.5;
    if (std::abs(at.x - x) > near || std::abs(at.y - y) > near) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mefa::fuzz::OptionBytes options(std::span<const std::uint8_t>(data, size));
  const mefa::fuzz::RequestOptions o = mefa::fuzz::ReadRequestOptions(options);
  const std::uint8_t colour_length = options.Next();
  const std::uint8_t flags = o.flags, hot_x = o.hot_x, hot_y = o.hot_y;
  const std::string colour_text = options.Text(colour_length % 16);
  const std::span<const std::uint8_t> picture = options.Rest();

  mefa::IconSetRequest request = mefa::fuzz::FuzzedRequest(o);
  const std::optional<mefa::Colour> colour = mefa::fuzz::FuzzedColour(colour_text);
  if (flags & 4) request.framing.background = colour;
  const std::string name = mefa::fuzz::kPictureNames[flags >> 4];

  mefa::MemorySource sniffed(picture);
  const mefa::PictureKind kind = mefa::SetKindOf(name, sniffed);
  const std::optional<mefa::PictureSize> declared = mefa::fuzz::DeclaredSize(kind, picture);
  if (declared && !mefa::fuzz::kFuzzPictureLimits.Allow(*declared)) return 0;

  std::optional<Made> made;
  try {
    made = Make(picture, name, request);
  } catch (const mefa::BadRequest&) {
    // Refused only when outside the picture's own pixels.
    if (declared && hot_x < declared->width && hot_y < declared->height) std::abort();
    return 0;
  }
  if (!made) return 0;
  if (made->icon.result == mefa::ConversionResult::kUnsupportedType) {
    if (kind != mefa::PictureKind::kUnknown) std::abort();
    return 0;
  }
  if (made->icon.result != mefa::ConversionResult::kConverted || kind == mefa::PictureKind::kUnknown) std::abort();

  const mefa::fuzz::ReadBackSet set = mefa::fuzz::ReadBack(made->icon.bytes, request.form);
  CheckSizes(set, request, made->lines);
  const mefa::Framing& framing = request.framing;
  for (const auto& [side, image] : set.images) {
    if (framing.background && framing.background->alpha == 255 && !mefa::fuzz::Opaque(image)) std::abort();
    if (!framing.background && !mefa::fuzz::ClearMargin(image, mefa::PadPixels(side, framing.pad_percent))) {
      std::abort();
    }
  }
  if (request.form == IconForm::kCur && declared && !framing.trim && framing.pad_percent == 0) {
    CheckHotspots(set, request.hotspot.value_or(mefa::Hotspot{}), *declared, kind == mefa::PictureKind::kJpeg);
  }

  // The same request as an .ico: a cursor holds the very same images.
  if (request.form == IconForm::kCur && (flags & 8)) {
    mefa::IconSetRequest as_ico = request;
    as_ico.form = IconForm::kIco;
    const std::optional<Made> ico = Make(picture, name, as_ico);
    if (!ico || ico->icon.result != mefa::ConversionResult::kConverted || ico->lines != made->lines) std::abort();
    const mefa::fuzz::ReadBackSet ico_set = mefa::fuzz::ReadBack(ico->icon.bytes, IconForm::kIco);
    if (ico_set.images.size() != set.images.size()) std::abort();
    for (const auto& [side, image] : ico_set.images) {
      const auto same = set.images.find(side);
      if (same == set.images.end() || !mefa::fuzz::SamePixels(same->second, image)) std::abort();
    }
  }
  return 0;
}
