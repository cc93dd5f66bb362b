// The file-open dialog of the conversion command on Windows: the common
// item dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

namespace mefa::window {

// The (description, patterns) pairs of a filter written
// "description|patterns|description|patterns...".
std::vector<std::pair<std::wstring, std::wstring>> FilterPairs(std::string_view filter);

// Shows the dialog modally over the owner: starting in the current
// directory, the command's filter at its position, an existing file only,
// the system's other defaults switched off. Returns the chosen item's file
// system path (its display name when it has none), or nothing when the user
// cancels or the dialog cannot be shown. COM must be initialised.
std::optional<std::string> ExecuteOpenDialog(HWND owner);
// The same with another filter (icon sets take more names).
std::optional<std::string> ExecuteOpenDialogFor(HWND owner, std::string_view filter);

}  // namespace mefa::window
