// Square straight-alpha pictures as icon sets take them, for tests and
// benchmarks.
#pragma once

#include <span>
#include <vector>

#include "core/picture.h"

namespace mefa::test {

// A kBgra32 square of varied colours and alphas: about a third of the
// pixels fully transparent yet coloured (so that colour left under alpha 0
// would show), in every row and at every bit position of a mask byte; the
// rest partly or fully opaque. Differs with the side, so that entries are
// not confused with one another.
Picture PatternedSquare(int side);

// One patterned square per side, in the order given.
std::vector<Picture> PatternedSquares(std::span<const int> sides);

}  // namespace mefa::test
