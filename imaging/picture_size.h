#pragma once

namespace mefa {

// A picture's width and height as its header declares them, learnt before
// any pixel is decoded.
struct DeclaredSize {
  long long width = 0;
  long long height = 0;
};

}  // namespace mefa
