// Start-up helpers of the window program: whether a display is there, the
// application's name, version and icon, the command line, and a test aid
// that closes the window by itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/window_layout.h"

namespace mefa::window {

class MainWindow;

// Test and benchmark aid: when set (to anything non-empty), the program
// closes its window, as a user would, right after first painting it and
// converting the pictures it was given.
inline constexpr char kExitAfterShownVariable[] = "MEFA_PIX_EXIT_AFTER_SHOWN";

// Why the window cannot start, or nothing when it can. On Unix desktops Qt
// needs DISPLAY or WAYLAND_DISPLAY, unless a platform is chosen by hand.
std::optional<std::string> MissingDisplayMessage(const std::function<bool(const char* name)>& is_set);
std::optional<std::string> MissingDisplayMessage();

// Gives the application object its title, version, desktop entry name and
// icon. Call it right after making the QApplication.
void SetUpApplication();

inline constexpr int kExitUsage = 2;

// What the command line asks of the program. Qt never sees the arguments:
// its own options (-platformpluginpath and the like) are no options here.
struct StartRequest {
  enum class Action { kOpenWindow, kShowHelp, kShowVersion, kUsageError };
  Action action = Action::kOpenWindow;
  // The pictures to convert at start, as the raw bytes given, made
  // absolute without resolving ".." (after a link it is not textual).
  std::vector<std::string> pictures;
  // The help, the version or the usage error: whole lines, each ending in
  // "\n".
  std::string text;
  // --sizes LIST, already checked: the icon sizes chosen before the
  // pictures convert.
  std::optional<std::string> sizes;
};

// Reads the arguments after the program's name: --help, --version,
// --sizes LIST (or --sizes=LIST, the companion's lists and presets), and --
// before names that start with "-"; any other argument starting with "-"
// before -- is a usage error, and so is a LIST that is none. Empty
// arguments name no file.
StartRequest ParseArguments(const std::vector<std::string>& arguments);

// Starts the window on the request: chooses its sizes and queues its
// pictures, or shows its usage error in the status box.
void StartWith(MainWindow& window, const StartRequest& request);

// Installs the exit aid on the window when the variable asks for it.
void CloseAfterShownWhenAsked(MainWindow& window);

}  // namespace mefa::window
