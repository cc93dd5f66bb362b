/*
 * Turns an escaped failure into printable text and passes it, with an owner window, to the box
 * function it was given. An abort ends the work before the mouse capture or any window is touched.
 */
#include "window/error_box_windows.h"

#include <optional>

#include "convert/failure_text.h"
#include "convert/printable_text.h"
#include "core/paths_windows.h"
#include "window/window_layout.h"

namespace mefa::window {

void ShowErrorMessageBox(HWND owner, const std::string& caption, const std::string& text) {
  MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), MB_OK | MB_ICONERROR);
}

void ShowFailure(const std::exception_ptr& failure, HWND fallback_owner, const ErrorBoxFunction& show_error_box,
                 const std::vector<std::string>& paths) {
  const std::optional<std::string> message = FailureMessage(failure);
  if (!message) return;
  // A drag or a pressed button must not keep the mouse while the box is up.
  if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
  // GetActiveWindow knows only the calling thread's windows and gives null when none of them is
  // active; the fallback then owns the box.
  HWND owner = GetActiveWindow();
  show_error_box(owner != nullptr ? owner : fallback_owner, kApplicationTitle,
                 PrintableMessage(ErrorBoxText(*message), paths, "\r\n"));
}

}  // namespace mefa::window
