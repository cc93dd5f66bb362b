// The file-open dialog of the conversion command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

class QWidget;

namespace mefa::window {

// Qt's filter text for pairs written "description|pattern;pattern|...":
// "description (pattern pattern)", pairs joined by ";;".
QString QtNameFilters(std::string_view pairs);

// Shows the open dialog modally over the owner, starting in the current
// directory, listing the picture types of the filter ("description|
// pattern;..."; the one-image command's by default), accepting only an
// existing file. Returns the chosen path (as the file system spells it),
// or nothing when the user cancels.
std::optional<std::string> ExecuteOpenDialogFor(QWidget& owner, std::string_view filter);
std::optional<std::string> ExecuteOpenDialog(QWidget& owner);

// A file name as the conversion command takes it: in the file system's own
// encoding, whether it came from the dialog, a drop or the command line.
std::string PathText(const QString& file_name);

}  // namespace mefa::window
