// Colours and fonts of the window: fixed equivalents of the desktop colours
// and faces the layout was drawn with, so it looks the same everywhere.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include "window/window_layout.h"

namespace mefa::window {

// The window's background: the end colour of an inactive caption's gradient.
inline const QColor kWindowBackground{215, 228, 242};
inline const QColor kTextColour{0, 0, 0};
inline const QColor kCreditColour{67, 78, 84};

// The shared values in Qt's types.
inline QColor QtColour(const Rgb& colour) { return QColor(colour.red, colour.green, colour.blue); }
inline QRect QtRect(const ControlBounds& bounds) { return QRect(bounds.left, bounds.top, bounds.width, bounds.height); }

// The first installed family of the list; otherwise the desktop's
// sans-serif face.
QFont FontFromFamilies(const QStringList& families, bool bold);

// "Tahoma", with close relatives in width and weight as fallbacks.
QFont WindowFont();
// "Calibri" bold, or its metric twin, for the credit label.
QFont CreditFont();

}  // namespace mefa::window
