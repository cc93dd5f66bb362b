/*
 * Converts between square 32-bit pictures and a run-length coded form: four magic bytes, then one
 * plane per channel, alpha first. Encoding gathers each channel into a plane and packs it on its
 * own, so no run or literal crosses from one plane to the next. Decoding relies on that, ending a
 * plane exactly at side × side values and rejecting a packet that would pass it. The side is not
 * stored, so the caller must supply it.
 */
#include "icon/icns_argb.h"

#include <algorithm>
#include <cstring>

#include "core/failures.h"

namespace mefa {
namespace {

constexpr std::uint8_t kMagic[4] = {'A', 'R', 'G', 'B'};
constexpr std::size_t kShortestRun = 3;
constexpr std::size_t kLongestRun = 130;
constexpr std::size_t kLongestLiteral = 128;
// Alpha, red, green, blue as planes, from blue, green, red, alpha pixels.
constexpr int kPlaneChannel[4] = {3, 2, 1, 0};

// Looks for runs while shorter stretches wait as literals from literal_start. For example, 5 5 5 5
// 7 8 becomes 129 5 (4 + 125, then the value) and 1 7 8 (count - 1, then the bytes).
void AppendPlane(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& plane) {
  std::size_t i = 0;
  std::size_t literal_start = 0;
  const auto flush_literals = [&](std::size_t end) {
    while (literal_start < end) {
      const std::size_t count = std::min(kLongestLiteral, end - literal_start);
      out.push_back(static_cast<std::uint8_t>(count - 1));
      out.insert(out.end(), plane.begin() + static_cast<std::ptrdiff_t>(literal_start),
                 plane.begin() + static_cast<std::ptrdiff_t>(literal_start + count));
      literal_start += count;
    }
  };
  while (i < plane.size()) {
    std::size_t run = 1;
    while (i + run < plane.size() && run < kLongestRun && plane[i + run] == plane[i]) ++run;
    if (run >= kShortestRun) {
      flush_literals(i);
      out.push_back(static_cast<std::uint8_t>(run + 125));
      out.push_back(plane[i]);
      i += run;
      literal_start = i;
    } else {
      // literal_start stays put, so one or two equal values join the pending literal.
      i += run;
    }
  }
  flush_literals(plane.size());
}

}  // namespace

std::vector<std::uint8_t> EncodeIcnsArgb(const Picture& square) {
  if (square.Layout() != PixelLayout::kBgra32 || square.Empty() || square.Width() != square.Height()) {
    ThrowIconImageNotValid();
  }
  const auto side = static_cast<std::size_t>(square.Width());
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  std::vector<std::uint8_t> plane(side * side);
  for (const int channel : kPlaneChannel) {
    for (std::size_t y = 0; y < side; ++y) {
      const std::uint8_t* in = square.Row(static_cast<int>(y)).data();
      for (std::size_t x = 0; x < side; ++x) {
        // Colour under alpha 0 is written 0, as in the other forms.
        plane[y * side + x] = in[4 * x + 3] == 0 ? 0 : in[4 * x + static_cast<std::size_t>(channel)];
      }
    }
    AppendPlane(out, plane);
  }
  return out;
}

Picture DecodeIcnsArgb(std::span<const std::uint8_t> data, int side) {
  if (side < 1 || side > 1024) ThrowIconImageNotValid();
  // The size test comes first so that memcmp never reads past short data.
  if (data.size() < sizeof kMagic || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) ThrowIconImageNotValid();
  const auto pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  Picture picture(side, side, PixelLayout::kBgra32);
  std::size_t at = sizeof kMagic;
  for (const int channel : kPlaneChannel) {
    std::size_t done = 0;
    const auto put = [&](std::uint8_t value) {
      const std::size_t y = done / static_cast<std::size_t>(side);
      const std::size_t x = done % static_cast<std::size_t>(side);
      picture.Row(static_cast<int>(y))[4 * x + static_cast<std::size_t>(channel)] = value;
      ++done;
    };
    while (done < pixels) {
      if (at >= data.size()) ThrowIconImageNotValid();
      const std::uint8_t control = data[at++];
      if (control < 128) {
        const std::size_t count = std::size_t{control} + 1;
        // Comparing with what is left, rather than adding to at, cannot wrap, since at never
        // exceeds data.size().
        if (count > data.size() - at || count > pixels - done) ThrowIconImageNotValid();
        for (std::size_t i = 0; i < count; ++i) put(data[at + i]);
        at += count;
      } else {
        // Reverses the encoder's run + 125: 128 means 3 copies and 255 means 130.
        const std::size_t count = std::size_t{control} - 125;
        if (at >= data.size() || count > pixels - done) ThrowIconImageNotValid();
        for (std::size_t i = 0; i < count; ++i) put(data[at]);
        ++at;
      }
    }
  }
  // This waits until all planes are in, so colours stored under alpha 0 are cleared whatever the
  // data held.
  for (int y = 0; y < side; ++y) {
    std::uint8_t* row = picture.Row(y).data();
    for (int x = 0; x < side; ++x, row += 4) {
      if (row[3] == 0) row[0] = row[1] = row[2] = 0;
    }
  }
  return picture;
}

}  // namespace mefa
