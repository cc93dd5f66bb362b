// What every build of the window shares: captions, texts, the places and
// sizes of the controls, the faces and the status box's colour. Plain C++,
// so the Qt window and the native Windows window take them from here.
#pragma once

namespace mefa::window {

struct ClientSize {
  int width;
  int height;
};

struct ControlBounds {
  int left;
  int top;
  int width;
  int height;
};

struct ControlPosition {
  int left;
  int top;
};

struct Rgb {
  int red;
  int green;
  int blue;
};

// Client area and control places, in pixels at 96 pixels per inch, laid
// out for a 13-pixel text height.
inline constexpr ClientSize kClientSize{297, 162};
inline constexpr ControlBounds kStatusBoxBounds{4, 4, 289, 73};
inline constexpr ControlBounds kConvertButtonBounds{64, 83, 175, 47};
inline constexpr ControlPosition kCreditPosition{1, 144};
// The choice of icon sizes shares the credit's row, right of it; the list
// ends at the status box's right edge. Where a wider face stands in for
// the credit's, both move right by as much.
inline constexpr ControlPosition kSizesLabelPosition{142, 144};
inline constexpr ControlBounds kSizesBoxBounds{196, 139, 97, 21};
inline constexpr int kSizesGap = 4;
inline constexpr int kLayoutDpi = 96;
inline constexpr int kLayoutTextHeight = 13;

inline constexpr char kWindowCaption[] = "Mefa-pix";
// The application's title: the caption of every error box. The window has
// a caption of its own.
inline constexpr char kApplicationTitle[] = "Mefa-Pix";
inline constexpr char kConvertButtonCaption[] = "Load and convert";
inline constexpr char kInitialStatusLine[] = "Select a BMP, JPG, GIF or PNG to convert to ICO...";
inline constexpr char kCreditText[] = "Made by the Mefa-Pix team";

// Every text is 11 pixels high (8 points at 96 pixels per inch).
inline constexpr int kFontPixelSize = 11;
inline constexpr char kWindowFontFace[] = "Tahoma";
// Bold.
inline constexpr char kCreditFontFace[] = "Calibri";

inline constexpr Rgb kStatusBoxBackground{255, 251, 240};

}  // namespace mefa::window
