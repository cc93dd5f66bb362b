/*
 * Turns an exception that escaped a command into one message and shows it in a modal box.
 * HandleException gets the text from FailureMessage, which digs through nested exceptions with
 * FollowNested, and hands it to the box function it was given. An abort yields no text, and then
 * no box appears.
 */
#include "ui/window_error_box.h"

#include <new>

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

#include "imaging/errors.h"
#include "ui/error_text.h"

namespace mefa::ui {
namespace {

// The innermost non-empty text wins: "save failed" wrapping "disk full" leaves "disk full", while
// an empty inner text keeps what the outer level said. The recursion ends at an exception that
// carries no nested one, where rethrow_if_nested simply returns.
template <class Failure>
void FollowNested(const Failure& failure, std::string& message) {
  try {
    std::rethrow_if_nested(failure);
  } catch (const Exception& inner) {
    if (!inner.Message().empty()) message = inner.Message();
    FollowNested(inner, message);
  } catch (const std::exception& inner) {
    if (*inner.what() != '\0') message = inner.what();
    FollowNested(inner, message);
  }
}

}  // namespace

void ShowErrorMessageBox(QWidget& owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, &owner);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

std::optional<std::string> FailureMessage(const std::exception_ptr& failure) {
  std::string message;
  try {
    std::rethrow_exception(failure);
  } catch (const EAbort&) {
    return std::nullopt;
  } catch (const Exception& outer) {
    message = outer.Message();
    FollowNested(outer, message);
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, the base of bad_alloc, or the
    // fixed text would give way to what().
    message = std::string(kOutOfMemory);
  } catch (const std::exception& outer) {
    message = outer.what();
    FollowNested(outer, message);
  }
  return message;
}

void HandleException(const std::exception_ptr& failure, QWidget& owner, const ErrorBoxFunction& show_error_box) {
  const std::optional<std::string> message = FailureMessage(failure);
  if (!message) return;
  // A drag in progress must not keep the mouse while the box is up.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  show_error_box(owner, ApplicationTitle(), QString::fromStdString(ErrorBoxText(*message)));
}

}  // namespace mefa::ui
