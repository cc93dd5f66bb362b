// The ARGB data of ic04 and ic05: "ARGB", then the alpha, red, green and
// blue planes one after the other, each run-length coded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/picture.h"

namespace mefa {

// A square kBgra32 picture as ARGB data. The coding: a byte c below 128
// is followed by c + 1 bytes as they are; from 128, by one byte that
// stands c - 125 times (3 to 130).
std::vector<std::uint8_t> EncodeIcnsArgb(const Picture& square);

// ARGB data of a side × side picture back to straight kBgra32, alpha 0 as
// 0, 0, 0, 0. Fails with "Icon image is not valid" when the data is cut
// short, lacks "ARGB", or runs a plane past its pixels.
Picture DecodeIcnsArgb(std::span<const std::uint8_t> data, int side);

}  // namespace mefa
