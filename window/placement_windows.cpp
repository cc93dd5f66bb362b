#include "window/placement_windows.h"

#include <algorithm>

namespace mefa::window {

POINT CentredTopLeft(const RECT& work_area, SIZE outer, POINT desktop_origin) {
  // Measured from the desktop's origin, not the work area's corner: a
  // taskbar on the left or top does not shift the window.
  const LONG left = (work_area.right - work_area.left - outer.cx) / 2;
  const LONG top = (work_area.bottom - work_area.top - outer.cy) / 2;
  return {std::max(left, desktop_origin.x), std::max(top, desktop_origin.y)};
}

POINT CentredOnWorkArea(SIZE outer) {
  RECT work_area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_area, 0)) {
    work_area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return CentredTopLeft(work_area, outer, {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)});
}

}  // namespace mefa::window
