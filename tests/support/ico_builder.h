// Builds icon files in memory for tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace mefa::test {

// The costliest listing we know: 65535 directory entries that all point at
// one 16-bit grey PNG header, each claiming planes 2 and more bytes than
// the file holds, so every entry but the first draws five warnings.
std::vector<std::uint8_t> OverlappingEntriesIcon();

}  // namespace mefa::test
