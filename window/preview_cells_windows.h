// The preview band's cells in the Windows window: one child window per
// image of the last icon, drawn pixel for pixel over the chosen background,
// its window text the name screen readers read.
#pragma once

#include <span>
#include <string>

#include <windows.h>

#include "core/picture.h"

namespace mefa::window {

inline constexpr wchar_t kPreviewCellClass[] = L"MefaPixPreviewCell";

struct CellView {
  int size = 0;
  int extent = 0;      // the shown image's side, in device pixels
  int image_area = 0;  // the image sits at its bottom, the caption below
  Picture shown;   // opaque kBgra32, as ShownPixels gives it
};

// Registered once per program; the procedure is the window's.
void RegisterPreviewCellClass(HINSTANCE instance, WNDPROC procedure);

// Paints the cell: its background, the image centred across the top, the
// caption lines under it in the font, and the focus rectangle when focused.
void PaintCell(HWND cell, const CellView& view, HFONT font, int background_colour);

// The caption lines joined by CR LF, as DrawText breaks them.
std::wstring CaptionOf(int size);

}  // namespace mefa::window
