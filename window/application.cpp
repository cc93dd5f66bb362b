#include "window/application.h"

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include "core/allocator_tuning.h"
#include "window/file_dialog.h"
#include "window/main_window.h"

// Resources live in a static library; their registration must be pulled in
// by name, from outside any namespace.
static void RegisterWindowResources() { Q_INIT_RESOURCE(mefa_pix); }

namespace mefa::window {
namespace {

constexpr char kVersion[] = "1.0.0.0";
constexpr char kDesktopFileName[] = "mefa-pix";
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kBusyRetryMilliseconds = 20;

QIcon MainIcon() {
  QIcon icon;
  for (const int size : kIconSizes) icon.addFile(QStringLiteral(":/icons/mefa-pix-%1.png").arg(size), QSize(size, size));
  return icon;
}

// Closes the window, as the user's close box would, once it is idle.
void CloseWhenIdle(const QPointer<MainWindow>& window) {
  if (window.isNull()) return;
  if (window->Busy()) {
    QTimer::singleShot(kBusyRetryMilliseconds, window, [window] { CloseWhenIdle(window); });
    return;
  }
  window->close();
}

// Starts the close after the window's first paint.
class CloseAfterFirstPaint : public QObject {
 public:
  explicit CloseAfterFirstPaint(MainWindow& window) : QObject(&window), window_(&window) {}

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint && !closing_) {
      closing_ = true;
      QTimer::singleShot(0, window_, [window = window_] { CloseWhenIdle(window); });
    }
    return false;
  }

 private:
  QPointer<MainWindow> window_;
  bool closing_ = false;
};

bool VariableIsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> MissingDisplayMessage(const std::function<bool(const char* name)>& is_set) {
#if defined(__unix__) && !defined(__APPLE__) && !defined(__ANDROID__)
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

void SetUpApplication() {
  TuneAllocatorForPictures();
  RegisterWindowResources();
  QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  QApplication::setWindowIcon(MainIcon());
}

std::vector<std::string> PicturesFromArguments(const QStringList& arguments) {
  std::vector<std::string> paths;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i].isEmpty()) continue;
    paths.push_back(PathText(QDir::cleanPath(QFileInfo(arguments[i]).absoluteFilePath())));
  }
  return paths;
}

void CloseAfterShownWhenAsked(MainWindow& window) {
  if (VariableIsSet(kExitAfterShownVariable)) window.installEventFilter(new CloseAfterFirstPaint(window));
}

}  // namespace mefa::window
