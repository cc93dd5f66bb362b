// The error box on Windows: how a failure that escapes the conversion
// command is told.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

namespace mefa::window {

// Shows a message box over its owner (caption and text in UTF-8); a seam so
// tests can stand in for it.
using ErrorBoxFunction = std::function<void(HWND owner, const std::string& caption, const std::string& text)>;

// The real box: error icon and one OK button, modal to its owner.
void ShowErrorMessageBox(HWND owner, const std::string& caption, const std::string& text);

// Shows a failure that escaped a command: nothing for an abort, else the
// framed message under the application's title, with the paths named in it
// and any control character escaped as the companion prints them. The box
// belongs to the active window, or to the fallback owner when none is.
void ShowFailure(const std::exception_ptr& failure, HWND fallback_owner, const ErrorBoxFunction& show_error_box,
                 const std::vector<std::string>& paths);

}  // namespace mefa::window
