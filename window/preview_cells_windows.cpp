/*
 * Paints a preview cell with plain GDI and registers the window class behind it. The caller
 * supplies the window procedure and a CellView whose pixels are already reduced and blended.
 * PaintCell handles one paint message from BeginPaint to EndPaint, laying down background, image,
 * caption and focus rectangle in that order.
 */
#include "window/preview_cells_windows.h"

#include "core/paths_windows.h"
#include "window/preview.h"

namespace mefa::window {

void RegisterPreviewCellClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // A class already registered is left as it is, so a later call with another procedure has no
  // effect.
  if (GetClassInfoExW(instance, kPreviewCellClass, &existing)) return;
  WNDCLASSEXW cell_class{};
  cell_class.cbSize = sizeof cell_class;
  // The contents are centred, so a change of size has to repaint the whole cell.
  cell_class.style = CS_HREDRAW | CS_VREDRAW;
  cell_class.lpfnWndProc = procedure;
  cell_class.hInstance = instance;
  cell_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cell_class.lpszClassName = kPreviewCellClass;
  RegisterClassExW(&cell_class);
}

std::wstring CaptionOf(int size) {
  std::wstring caption;
  // Size 96 gives "96", CR LF, "at 1/2", with no break after the last line.
  for (const std::string& line : CellCaption(size)) caption += (caption.empty() ? L"" : L"\r\n") + WideFromUtf8(line);
  return caption;
}

void PaintCell(HWND cell, const CellView& view, HFONT font, int background_colour) {
  PAINTSTRUCT paint{};
  HDC device = BeginPaint(cell, &paint);
  RECT client{};
  GetClientRect(cell, &client);
  FillRect(device, &client, GetSysColorBrush(background_colour));
  if (!view.shown.Empty()) {
    // Top-down 32-bit rows, one image pixel to one device pixel: never
    // stretched, never smoothed.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = view.shown.Width();
    info.bmiHeader.biHeight = -view.shown.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int left = (client.right - view.shown.Width()) / 2;
    SetDIBitsToDevice(device, left, view.image_area - view.extent, static_cast<DWORD>(view.shown.Width()), static_cast<DWORD>(view.shown.Height()), 0,
                      0, 0, static_cast<UINT>(view.shown.Height()), view.shown.Bytes().data(), &info, DIB_RGB_COLORS);
  }
  HGDIOBJ previous = SelectObject(device, font);
  SetBkMode(device, TRANSPARENT);
  SetTextColor(device, GetSysColor(COLOR_WINDOWTEXT));
  RECT caption{0, view.image_area, client.right, client.bottom};
  const std::wstring text = CaptionOf(view.size);
  DrawTextW(device, text.c_str(), static_cast<int>(text.size()), &caption, DT_CENTER | DT_TOP | DT_NOPREFIX);
  // A font should not be deleted while selected into a device context, so the caller gets it back
  // unselected.
  SelectObject(device, previous);
  // DrawFocusRect inverts pixels, so it needs the fresh fill beneath it; a second call on the same
  // spot would erase it.
  if (GetFocus() == cell) DrawFocusRect(device, &client);
  EndPaint(cell, &paint);
}

}  // namespace mefa::window
