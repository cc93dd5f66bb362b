#include "window/error_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

#include "convert/failure_text.h"
#include "convert/printable_text.h"

namespace mefa::window {

void ShowErrorMessageBox(QWidget& owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, &owner);
  // Messages carry file names, and a name may look like markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

void ShowFailure(const std::exception_ptr& failure, QWidget& owner, const ErrorBoxFunction& show_error_box,
                 const std::vector<std::string>& paths) {
  const std::optional<std::string> message = FailureMessage(failure);
  if (!message) return;
  // A drag in progress must not keep the mouse while the box is up.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  show_error_box(owner, ApplicationTitle(), QString::fromStdString(PrintableMessage(ErrorBoxText(*message), paths, "\n")));
}

}  // namespace mefa::window
