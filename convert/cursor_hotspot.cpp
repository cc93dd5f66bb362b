#include "convert/cursor_hotspot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "convert/icon_set.h"
#include "core/paths.h"
#include "scale/framing.h"

namespace mefa {
namespace {

constexpr std::string_view kNameMark = "-hotspot-";

PicturePoint PixelCentre(Hotspot pixel) { return {pixel.x + 0.5, pixel.y + 0.5}; }

// The pixel under `at` once [from, from + length) is laid over
// [placed_at, placed_at + placed_length); a point on a pixel's edge takes
// the pixel after it.
int Through(double at, int from, int length, int placed_at, int placed_length) {
  return placed_at + static_cast<int>(std::floor((at - from) * placed_length / length));
}

Hotspot Placed(PicturePoint point, const PixelRect& crop, const PixelRect& placed, int size) {
  const int x = Through(point.x, crop.x, crop.width, placed.x, placed.width);
  const int y = Through(point.y, crop.y, crop.height, placed.y, placed.height);
  return {std::clamp(x, 0, size - 1), std::clamp(y, 0, size - 1)};
}

void Check(Hotspot hotspot, PictureSize own, bool named, const std::string& path) {
  if (hotspot.x < own.width && hotspot.y < own.height) return;
  throw BadRequest("the hotspot " + std::to_string(hotspot.x) + "," + std::to_string(hotspot.y) +
                       (named ? " its name gives" : "") + " lies outside the picture (" + std::to_string(own.width) +
                       " x " + std::to_string(own.height) + ")",
                   path);
}

}  // namespace

std::optional<Hotspot> ParseHotspot(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    if (value > 65535) return std::nullopt;
    return value;
  };
  const std::optional<int> x = number(text.substr(0, comma));
  const std::optional<int> y = number(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return Hotspot{*x, *y};
}

std::string HotspotNameSuffix(Hotspot hotspot) {
  return std::string(kNameMark) + std::to_string(hotspot.x) + "," + std::to_string(hotspot.y);
}

std::optional<Hotspot> HotspotInName(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::string stem = name.substr(0, name.size() - std::min(name.size(), ExtensionOf(path).size()));
  const std::size_t mark = stem.rfind(kNameMark);
  if (mark == std::string::npos) return std::nullopt;
  return ParseHotspot(std::string_view(stem).substr(mark + kNameMark.size()));
}

Hotspot FittedHotspot(PicturePoint point, const HotspotSource& source, int size, int pad_percent) {
  const int pad = PadPixels(size, pad_percent);
  const int inner = std::max(1, size - 2 * pad);
  PixelRect placed = PlaceInSquare(source.crop.width, source.crop.height, inner);
  placed.x += (size - inner) / 2;
  placed.y += (size - inner) / 2;
  const double per = source.denominator;
  return Placed({point.x / per, point.y / per}, source.crop, placed, size);
}

Hotspot UnscaledHotspot(PicturePoint point, int width, int height, int size) {
  return Placed(point, {0, 0, width, height}, {(size - width) / 2, (size - height) / 2, width, height}, size);
}

void CursorHotspots::Add(const std::string& path, PictureSize own) {
  const std::optional<Hotspot> named = asked_ ? std::nullopt : HotspotInName(path);
  if (own_.empty()) {
    first_ = asked_ ? asked_ : named;
    if (first_) Check(*first_, own, !asked_, path);
  } else if (named) {
    Check(*named, own, true, path);
  }
  own_.push_back(own);
  named_.push_back(named);
}

PicturePoint CursorHotspots::Of(std::size_t i) const {
  if (named_.at(i)) return PixelCentre(*named_[i]);
  const PicturePoint first = PixelCentre(first_.value_or(Hotspot{}));
  const PictureSize from = own_.front();
  const PictureSize to = own_[i];
  if (i == 0 || from.width <= 0 || from.height <= 0) return first;
  return {first.x * static_cast<double>(to.width) / static_cast<double>(from.width),
          first.y * static_cast<double>(to.height) / static_cast<double>(from.height)};
}

}  // namespace mefa
