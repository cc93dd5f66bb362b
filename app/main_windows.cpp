// The window program on Windows: one main window until it is closed.
// Pictures named on the command line are converted as soon as the window
// is up.
#include <exception>

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "core/allocator_tuning.h"
#include "window/main_window_windows.h"
#include "window/picture_sources_windows.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/, int show_command) {
  mefa::TuneAllocatorForPictures();
  // A single-threaded apartment for the file dialog; drops need OLE too.
  if (FAILED(OleInitialize(nullptr))) return 1;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  int exit_code = 1;
  try {
    mefa::window::MainWindow window(instance);
    const mefa::window::WindowStart start = mefa::window::StartFromCommandLine(GetCommandLineW());
    if (start.usage_error) window.AppendStatus(*start.usage_error);
    if (start.sizes) window.ChooseSizes(*start.sizes);
    window.QueuePictures(start.pictures);
    window.Show(show_command);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (window.HandleDialogKeys(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    exit_code = static_cast<int>(message.wParam);
  } catch (const std::exception&) {
    // No window could be made: nothing to show the failure in.
  }
  OleUninitialize();
  return exit_code;
}
