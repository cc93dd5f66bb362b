/*
 * Makes the window's GDI fonts for a given resolution and derives the layout's scale from them.
 * The WindowFonts constructor depends on its order: the window font is made first, its "0" is
 * measured, and only then can Scaled size the button and credit fonts.
 */
#include "window/appearance_windows.h"

#include <cwchar>

#include "core/paths_windows.h"
#include "window/window_layout.h"

namespace mefa::window {
namespace {

HFONT MakeFont(const char* face, int pixel_height, bool bold) {
  // A negative height asks for the character height, as the layout gives it.
  return CreateFontW(-pixel_height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     WideFromUtf8(face).c_str());
}

int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace

SIZE TextExtent(HFONT font, const wchar_t* text) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(screen, font);
  SIZE extent{};
  GetTextExtentPoint32W(screen, text, static_cast<int>(std::wcslen(text)), &extent);
  // The font must be out of the device context before the context is released and before the
  // font's owner deletes it.
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return extent;
}

int PixelsPerInchOf(HWND window) {
  // Looked up, not linked: older systems lack it.
  using DpiForWindow = UINT(WINAPI*)(HWND);
  // Being static, the lookup runs once; later calls reuse its result, null included.
  static const auto dpi_for_window = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (dpi_for_window != nullptr && window != nullptr) {
    // Zero means the window handle was not valid, so the screen's value is used instead.
    if (const UINT dpi = dpi_for_window(window); dpi != 0) return static_cast<int>(dpi);
  }
  return ScreenPixelsPerInch();
}

WindowFonts::WindowFonts(int pixels_per_inch) {
  const int dpi = pixels_per_inch > 0 ? pixels_per_inch : ScreenPixelsPerInch();
  const int font_height = MulDiv(kFontPixelSize, dpi, kLayoutDpi);
  window_ = MakeFont(kWindowFontFace, font_height, false);
  text_height_ = TextExtent(window_, L"0").cy;
  // A failed measurement leaves the extent at zero; the layout's own height then gives a scale of
  // one to one.
  if (text_height_ <= 0) text_height_ = kLayoutTextHeight;
  // Fonts that controls set for themselves follow the layout's scale.
  button_ = MakeFont(kWindowFontFace, Scaled(font_height), false);
  credit_ = MakeFont(kCreditFontFace, Scaled(font_height), true);
}

WindowFonts::~WindowFonts() {
  DeleteObject(window_);
  DeleteObject(button_);
  DeleteObject(credit_);
}

// MulDiv rounds to the nearest integer: with a layout height of 13 and a measured 16, 100 becomes
// 123.
int WindowFonts::Scaled(int layout_pixels) const { return MulDiv(layout_pixels, text_height_, kLayoutTextHeight); }

}  // namespace mefa::window
