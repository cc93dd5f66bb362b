// Start-up helpers of the window program: whether a display is there, the
// application's name, version and icon, the pictures named on the command
// line, and a test aid that closes the window by itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>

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

// The pictures named after the program's name (Qt's own options already
// taken out), made absolute as the file dialog would give them.
std::vector<std::string> PicturesFromArguments(const QStringList& arguments);

// Installs the exit aid on the window when the variable asks for it.
void CloseAfterShownWhenAsked(MainWindow& window);

}  // namespace mefa::window
