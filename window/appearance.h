// Colours and fonts of the window: fixed equivalents of the desktop colours
// and faces the layout was drawn with, so it looks the same everywhere.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

namespace mefa::window {

// The window's background: the end colour of an inactive caption's gradient.
inline const QColor kWindowBackground{215, 228, 242};
inline const QColor kTextColour{0, 0, 0};
inline const QColor kCreditColour{67, 78, 84};
inline const QColor kStatusBoxBackground{255, 251, 240};

// The layout's text height: 11 pixels (8 points at 96 pixels per inch).
inline constexpr int kFontPixelSize = 11;

// The first installed family of the list; otherwise the desktop's
// sans-serif face.
QFont FontFromFamilies(const QStringList& families, bool bold);

// "Tahoma", with close relatives in width and weight as fallbacks.
QFont WindowFont();
// "Calibri" bold, or its metric twin, for the credit label.
QFont CreditFont();

}  // namespace mefa::window
