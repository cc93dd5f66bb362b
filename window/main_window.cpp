#include "window/main_window.h"

#include <exception>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QCommandLinkButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>

#include "convert/convert_picture.h"
#include "convert/printable_text.h"
#include "window/appearance.h"
#include "window/file_dialog.h"
#include "window/placement.h"
#include "window/status_box.h"

namespace mefa::window {
namespace {

// The file a local URL names: its path's percent-decoded bytes, neither
// cleaned (".." after a link is not textual) nor passed through a Qt string
// (which would turn bytes that are not UTF-8 into another name). A host
// gives "//host/path", as Qt's own reading does; nothing for a name that
// no file can have.
std::optional<std::string> LocalFileOf(const QUrl& url) {
  if (!url.isLocalFile()) return std::nullopt;
  std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  const QString host = url.host(QUrl::FullyEncoded);
  if (!host.isEmpty()) return "//" + host.toStdString() + (path.front() == '/' ? "" : "/") + path;
#ifdef _WIN32
  // "/C:/pics" names C:/pics.
  if (path.size() > 2 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
#endif
  return path;
}

// Dropped items that are files on this machine, in their order; anything
// else (web links, remote files) is left out without a word.
std::vector<std::string> LocalFilesOf(const QMimeData* dropped) {
  std::vector<std::string> paths;
  if (dropped == nullptr || !dropped->hasUrls()) return paths;
  for (const QUrl& url : dropped->urls()) {
    if (std::optional<std::string> path = LocalFileOf(url)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent),
      convert_button_(new QCommandLinkButton(QString::fromUtf8(kConvertButtonCaption), this)),
      credit_(new QLabel(QString::fromUtf8(kCreditText), this)),
      status_box_(new StatusBox(this)),
      choose_picture_(&ExecuteOpenDialog),
      show_error_box_(&ShowErrorMessageBox) {
  // Names the controls have always had, for accessibility tools and scripts.
  convert_button_->setObjectName(QStringLiteral("Btn_Convert"));
  credit_->setObjectName(QStringLiteral("Label1"));
  status_box_->setObjectName(QStringLiteral("MemoStatus"));

  setWindowTitle(QString::fromUtf8(kWindowCaption));
  resize(kClientSize.width, kClientSize.height);
  setFont(WindowFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kWindowBackground);
  colours.setColor(QPalette::WindowText, kTextColour);
  colours.setColor(QPalette::ButtonText, kTextColour);
  setPalette(colours);
  setAutoFillBackground(true);

  // Fixed places, no layout: resizing the window moves and grows nothing.
  status_box_->setGeometry(QtRect(kStatusBoxBounds));
  status_box_->Append(QString::fromUtf8(kInitialStatusLine));
  status_box_->moveCursor(QTextCursor::Start);

  convert_button_->setGeometry(QtRect(kConvertButtonBounds));
  convert_button_->setFont(WindowFont());
  // Enter on the focused button runs it as Space does; outside a dialog
  // this makes no button a default one.
  convert_button_->setAutoDefault(true);
  connect(convert_button_, &QAbstractButton::clicked, this, [this] {
    if (!Busy()) Run([this] { ChooseAndConvert(); });
  });

  credit_->setFont(CreditFont());
  QPalette credit_colours = credit_->palette();
  credit_colours.setColor(QPalette::WindowText, kCreditColour);
  credit_->setPalette(credit_colours);
  credit_->move(kCreditPosition.left, kCreditPosition.top);
  credit_->adjustSize();

  // The whole window takes dropped files. The box takes no dropped text,
  // being read-only, so what lands on it goes straight to the window.
  setAcceptDrops(true);
  status_box_->setAcceptDrops(false);
  status_box_->viewport()->setAcceptDrops(false);

  setTabOrder(convert_button_, status_box_);
  convert_button_->setFocus();
}

void MainWindow::QueuePictures(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  const bool already_queued = !queued_.empty();
  queued_.insert(queued_.end(), paths.begin(), paths.end());
  if (!already_queued) QMetaObject::invokeMethod(this, &MainWindow::ConvertQueued, Qt::QueuedConnection);
}

void MainWindow::ChooseAndConvert() {
  const std::optional<std::string> chosen_path = choose_picture_(*this);
  if (!chosen_path) return;
  Convert(*chosen_path);
}

void MainWindow::Convert(const std::string& path) {
  // Names in the lines and the box are escaped as the companion prints
  // them: a name holding CR LF must not add lines of its own.
  const std::vector<std::string> paths = PathsInMessagesAbout(path);
  try {
    ConvertPicture(path, [this, &paths](const std::string& text) {
      status_box_->Append(QString::fromStdString(PrintableMessage(text, paths, "\r\n")));
    });
  } catch (...) {
    ShowFailure(std::current_exception(), *this, show_error_box_, paths);
  }
}

void MainWindow::ConvertQueued() {
  // Called from inside another command's dialog or box: wait for it.
  if (converting_) {
    QTimer::singleShot(20, this, &MainWindow::ConvertQueued);
    return;
  }
  // One at a time, in order; the list stays non-empty until the last is
  // done, so the window stays busy while an error box is up.
  while (!queued_.empty()) {
    const std::string path = queued_.front();
    Run([this, &path] { Convert(path); });
    queued_.erase(queued_.begin());
  }
}

void MainWindow::Run(const std::function<void()>& command) {
  if (converting_) return;
  converting_ = true;
  try {
    command();
  } catch (...) {
    ShowFailure(std::current_exception(), *this, show_error_box_, {});
  }
  converting_ = false;
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_ || !isWindow()) return;
  placed_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(CentredTopLeft(screen->availableGeometry(), frameGeometry().size()));
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!Busy() && !LocalFilesOf(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (Busy()) return;
  std::vector<std::string> paths = LocalFilesOf(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  // After the drop has ended, so that an error box does not hold up the
  // program the files came from.
  QueuePictures(paths);
}

}  // namespace mefa::window
