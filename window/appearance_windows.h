// Fonts and layout scale of the Windows window. Colours are the system's
// own (the window's background, its text, the credit's text), read when
// painting, except the status box's fixed cream.
#pragma once

#include <windows.h>

namespace mefa::window {

// The layout's faces at the screen's pixels per inch. The fonts are
// deleted with the object.
class WindowFonts {
 public:
  // At the given pixels per inch; 0: the screen's.
  explicit WindowFonts(int pixels_per_inch = 0);
  WindowFonts(const WindowFonts&) = delete;
  WindowFonts& operator=(const WindowFonts&) = delete;
  ~WindowFonts();

  // The window's font, its status box's too.
  HFONT Window() const { return window_; }
  // The button's own font (the window's values, scaled with the layout).
  HFONT Button() const { return button_; }
  // The credit label's bold face.
  HFONT Credit() const { return credit_; }

  // A stored length or position, scaled by the height of "0" in the
  // window's font over the height the layout was drawn for.
  int Scaled(int layout_pixels) const;

 private:
  int text_height_;
  HFONT window_;
  HFONT button_;
  HFONT credit_;
};

// The pixels per inch of the monitor the window is on, where the system
// tells it per monitor (Windows 10 1607 and later); else the screen's.
int PixelsPerInchOf(HWND window);

// Width and height of one line of text in the font.
SIZE TextExtent(HFONT font, const wchar_t* text);

}  // namespace mefa::window
