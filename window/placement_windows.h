// Where the Windows window goes when it is first shown.
#pragma once

#include <windows.h>

namespace mefa::window {

// The top-left corner of a window of the given outer size: half the work
// area's spare width and height, each raised to the desktop's left or top
// edge when smaller.
POINT CentredTopLeft(const RECT& work_area, SIZE outer, POINT desktop_origin);

// The same for the primary display's work area and the whole desktop.
POINT CentredOnWorkArea(SIZE outer);

}  // namespace mefa::window
