// The error box: how a failure that escapes the conversion command is told.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace mefa::window {

// Shows a message box over its owner; a seam so tests can stand in for it.
using ErrorBoxFunction = std::function<void(QWidget& owner, const QString& caption, const QString& text)>;

// The real box: error icon, one OK button, modal to the application.
void ShowErrorMessageBox(QWidget& owner, const QString& caption, const QString& text);

// The application's title, the caption of every error box.
QString ApplicationTitle();

// Shows a failure that escaped a command: nothing for an abort, else the
// framed message under the application's title, with the paths named in it
// and any control character escaped as the companion prints them.
void ShowFailure(const std::exception_ptr& failure, QWidget& owner, const ErrorBoxFunction& show_error_box,
                 const std::vector<std::string>& paths);

}  // namespace mefa::window
