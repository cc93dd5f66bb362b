// Where the window goes when it is first shown.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace mefa::window {

// The top-left corner that centres a window of the given outer size in the
// available area (the screen less its panels). A window larger than the
// area keeps its top-left corner, and so its caption, inside the area.
QPoint CentredTopLeft(const QRect& available, const QSize& outer);

}  // namespace mefa::window
