// The square entries of an icon set as straight BGRA pictures, read back
// for tests: 32-bit bitmap entries and PNG entries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/picture.h"

namespace mefa::test {

// Side to picture; fails the test on anything else.
std::map<int, Picture> IconEntries(const std::vector<std::uint8_t>& ico);

// An .icns file's PNG and ARGB elements as read by our own reader, by
// element type ("ic07"); fails the test on one that cannot be read.
std::map<std::string, Picture> IcnsElements(const std::vector<std::uint8_t>& icns);

// The sides of an icon's entries, in directory order.
std::vector<int> EntrySides(const std::vector<std::uint8_t>& ico);

// Each entry's stored bytes (its directory fields but the offset, then its
// data), by side: what must stay byte for byte when another entry changes.
std::map<std::int64_t, std::vector<std::uint8_t>> StoredEntries(const std::vector<std::uint8_t>& ico);

// The largest difference of any byte between two pictures of one size.
int LargestDifference(const Picture& a, const Picture& b);

}  // namespace mefa::test
