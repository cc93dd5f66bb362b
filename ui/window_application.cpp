/*
 * Wraps Qt's application object and the life of the program's windows. The constructor registers
 * the resources before it loads the window icon from them; Run then shows the main form and stays
 * in Qt's event loop, or returns 0 at once when there is no form. MissingDisplayMessage uses no Qt
 * object, so it can be asked before TApplication is constructed.
 */
#include "ui/window_application.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>

// Resources live in a static library; their registration must be pulled in
// by name, from outside any namespace.
static void RegisterWindowResources() { Q_INIT_RESOURCE(mefa_pix); }

namespace mefa::ui {
namespace {

constexpr char kVersion[] = "1.0.0.0";
constexpr char kDesktopFileName[] = "mefa-pix";
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

QIcon MainIcon() {
  QIcon icon;
  // Size 16 gives ":/icons/mefa-pix-16.png". These paths exist only after RegisterWindowResources
  // has run.
  for (const int size : kIconSizes) icon.addFile(QStringLiteral(":/icons/mefa-pix-%1.png").arg(size), QSize(size, size));
  return icon;
}

// Closes a window after its first paint, as the user's close box would.
class CloseAfterFirstPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !closing_) {
      closing_ = true;
      // The zero timer puts the close off until control is back in the event loop, so the window
      // is not closed in the middle of its paint event.
      if (auto* window = qobject_cast<QWidget*>(watched)) QTimer::singleShot(0, window, &QWidget::close);
    }
    // False lets the event go on to the window, which still paints.
    return false;
  }

 private:
  bool closing_ = false;
};

// A variable set to an empty string counts as not set.
bool VariableIsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> MissingDisplayMessage(const std::function<bool(const char* name)>& is_set) {
#if defined(__unix__) && !defined(__APPLE__) && !defined(__ANDROID__)
  // Any one of the three is enough to go on, so a message needs all of them unset.
  if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !is_set("QT_QPA_PLATFORM")) {
    return std::string(
        "mefa-pix: no display found; start it from a desktop session "
        "(or set QT_QPA_PLATFORM=offscreen to run without one)");
  }
#else
  (void)is_set;
#endif
  return std::nullopt;
}

std::optional<std::string> MissingDisplayMessage() { return MissingDisplayMessage(&VariableIsSet); }

TApplication::TApplication(int& argc, char** argv) : qt_(argc, argv) {
  RegisterWindowResources();
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  QApplication::setWindowIcon(MainIcon());
}

TApplication::~TApplication() {
  // Windows go before Qt's application object.
  while (!forms_.empty()) forms_.pop_back();
  for (const auto& clear_reference : form_references_) clear_reference();
}

void TApplication::SetTitle(const QString& title) { QCoreApplication::setApplicationName(title); }

QString TApplication::Title() const { return QCoreApplication::applicationName(); }

int TApplication::Run() {
  QWidget* main_form = MainForm();
  if (main_form == nullptr) return 0;
  // The form is the filter's parent and deletes it.
  if (VariableIsSet(kExitAfterShownVariable)) main_form->installEventFilter(new CloseAfterFirstPaint(main_form));
  main_form->show();
  return QApplication::exec();
}

}  // namespace mefa::ui
