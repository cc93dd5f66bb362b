// The status box on Windows: a read-only multi-line edit control that only
// ever grows.
#pragma once

#include <string>

#include <windows.h>

namespace mefa::window {

// Creates the box: multi-line, read-only, wrapping at its width, following
// the caret vertically, no scroll bars, sunken edge, a tab stop.
HWND CreateStatusBox(HWND parent, int id, const RECT& bounds);

// Adds the text and CR LF at the end of the box (CR LF goes before the text
// instead when the box does not end with one). The user's selection is
// dropped, the caret ends up after the new text and the box scrolls to it.
void AppendToStatusBox(HWND box, const std::wstring& text);

// The whole text of the box.
std::wstring StatusBoxText(HWND box);

}  // namespace mefa::window
