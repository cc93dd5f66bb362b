/*
 * Centres a window by halving the spare space on each axis.
 */
#include "window/placement.h"

#include <algorithm>

namespace mefa::window {

QPoint CentredTopLeft(const QRect& available, const QSize& outer) {
  const int left = available.left() + (available.width() - outer.width()) / 2;
  const int top = available.top() + (available.height() - outer.height()) / 2;
  // Width 1200 in 1000 at left 0 gives -100, raised to 0.
  return {std::max(left, available.left()), std::max(top, available.top())};
}

}  // namespace mefa::window
