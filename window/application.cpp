#include "window/application.h"

#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include "convert/icon_set.h"
#include "convert/printable_text.h"
#include "core/allocator_tuning.h"
#include "core/paths.h"
#include "window/main_window.h"
#include "window/status_box.h"

// Resources live in a static library; their registration must be pulled in
// by name, from outside any namespace.
static void RegisterWindowResources() { Q_INIT_RESOURCE(mefa_pix); }

namespace mefa::window {
namespace {

constexpr char kVersion[] = "1.0.0.0";
constexpr char kProgramName[] = "mefa-pix";
constexpr char kUsageStart[] =
    "Usage: mefa-pix [--] [FILE...]\n"
    "       mefa-pix --sizes LIST [--] [FILE...]\n"
    "Opens the window that converts a picture (BMP, JPEG, GIF or PNG) into a\n"
    "Windows .ico file beside it. Each FILE is converted at start, in order, as\n"
    "if it had been chosen in the window.\n"
    "\n"
    "Options:\n"
    "  --sizes LIST  make icon sets, as mefa-pix-convert --sizes LIST does: LIST\n"
    "             is comma-separated sizes from 16 to 256, or windows, minimal or\n"
    "             favicon; the window's \"Icon sizes:\" list starts on it\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         treat every later argument as a file name\n"
    "Any other argument starting with - before -- is a usage error.\n"
    "\n"
    "Paths are shown with control characters and bytes that are not UTF-8\n";
constexpr char kUsageEnd[] =
    "\n"
    "Exit status: 0 when the window is closed, 1 when there is no display, 2 on a\n"
    "usage error (shown in the window too).\n";
constexpr char kDesktopFileName[] = MEFA_DESKTOP_FILE_NAME;
constexpr int kIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 256};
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

StartRequest UsageError(const std::string& what) {
  return {StartRequest::Action::kUsageError, {},
          std::string(kProgramName) + ": " + what + "\n" + "Try '" + kProgramName + " --help' for more information.\n",
          std::nullopt};
}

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

StartRequest ParseArguments(const std::vector<std::string>& arguments) {
  StartRequest request;
  bool options_done = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) continue;
    if (options_done || argument[0] != '-') {
      request.pictures.push_back(AbsolutePathText(argument));
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--sizes" || argument.starts_with("--sizes=")) {
      std::string list;
      if (argument == "--sizes") {
        if (i + 1 == arguments.size()) return UsageError("--sizes needs a list of sizes");
        list = arguments[++i];
      } else {
        list = argument.substr(8);
      }
      if (!ParseSizeList(list)) {
        return UsageError("'" + EscapedPath(list) + "' is not a list of sizes from 16 to 256 nor windows, windows-all, minimal or favicon");
      }
      request.sizes = list;
    } else if (argument == "--help") {
      return {StartRequest::Action::kShowHelp, {}, kUsageStart + std::string(kEscapedPathsHelp) + kUsageEnd,
              std::nullopt};
    } else if (argument == "--version") {
      return {StartRequest::Action::kShowVersion, {}, std::string(kProgramName) + " " + kVersion + "\n", std::nullopt};
    } else {
      return UsageError("unknown option '" + EscapedPath(argument) + "'");
    }
  }
  return request;
}

void StartWith(MainWindow& window, const StartRequest& request) {
  if (request.action == StartRequest::Action::kUsageError) {
    // The box breaks lines at CR LF only.
    std::string lines = request.text;
    if (lines.ends_with('\n')) lines.pop_back();
    std::string box_text;
    for (const char c : lines) box_text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    window.Status()->Append(QString::fromStdString(box_text));
    return;
  }
  if (request.sizes) window.ChooseSizes(*request.sizes);
  window.QueuePictures(request.pictures);
}

void CloseAfterShownWhenAsked(MainWindow& window) {
  if (VariableIsSet(kExitAfterShownVariable)) window.installEventFilter(new CloseAfterFirstPaint(window));
}

}  // namespace mefa::window
