#include "window/main_window.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include <QAbstractItemView>
#include <QByteArray>
#include <QComboBox>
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
#include "window/dropped_files.h"
#include "window/file_dialog.h"
#include "window/placement.h"
#include "window/preview_band.h"
#include "window/status_box.h"

namespace mefa::window {
MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent),
      convert_button_(new QCommandLinkButton(QString::fromUtf8(kConvertButtonCaption), this)),
      credit_(new QLabel(QString::fromUtf8(kCreditText), this)),
      status_box_(new StatusBox(this)),
      sizes_label_(new QLabel(QString::fromUtf8(kSizesLabelWithAccelerator), this)),
      sizes_box_(new QComboBox(this)),
      band_(new PreviewBand(this)),
      choose_picture_([this](QWidget& owner) { return ExecuteOpenDialogFor(owner, maker_.DialogFilter()); }),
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

  // The sizes: Alt+S focuses the list. It stays out of the Tab cycle of
  // the button and the box, which is as it always was.
  sizes_label_->setFont(WindowFont());
  sizes_label_->adjustSize();
  // Clear of the credit whatever face stands in for its own.
  const int label_left = std::max(kSizesLabelPosition.left, credit_->geometry().right() + 1 + kSizesGap);
  sizes_label_->move(label_left, kSizesLabelPosition.top);
  sizes_label_->setBuddy(sizes_box_);
  sizes_box_->setObjectName(QStringLiteral("SizesBox"));
  sizes_box_->setFont(WindowFont());
  sizes_box_->setFocusPolicy(Qt::ClickFocus);
  for (const SizeChoice& choice : maker_.Choices()) sizes_box_->addItem(QString::fromStdString(choice.label));
  PlaceSizesBox();
  connect(sizes_box_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) maker_.Choose(static_cast<std::size_t>(index));
  });

  band_->hide();
  band_->setFont(WindowFont());
  connect(band_, &PreviewBand::ReplaceAsked, this, [this](int size) {
    if (!Busy()) Run([this, size] { Replace(size, std::nullopt); });
  });
  connect(band_, &PreviewBand::PictureDropped, this, [this](int size, const std::string& path) {
    if (Busy()) return;
    // After the drop has ended, as the window's own drops are.
    QMetaObject::invokeMethod(
        this, [this, size, path] { Run([this, size, &path] { Replace(size, path); }); }, Qt::QueuedConnection);
  });

  setTabOrder(convert_button_, status_box_);
  convert_button_->setFocus();
}

void MainWindow::PlaceSizesBox() {
  // From the label to the right edge of the layout.
  const int left = std::max(kSizesBoxBounds.left, sizes_label_->geometry().right() + 1 + kSizesGap);
  const int right = kSizesBoxBounds.left + kSizesBoxBounds.width;
  sizes_box_->setGeometry(left, kSizesBoxBounds.top, right - left, kSizesBoxBounds.height);
  // The closed list is narrower than its longest choice; the open one is not.
  int widest = 0;
  for (int i = 0; i < sizes_box_->count(); ++i) {
    widest = std::max(widest, sizes_box_->fontMetrics().horizontalAdvance(sizes_box_->itemText(i)));
  }
  sizes_box_->view()->setMinimumWidth(widest + 2 * sizes_box_->fontMetrics().height());
}

bool MainWindow::ChooseSizes(const std::string& list) {
  if (!maker_.ChooseList(list)) return false;
  while (static_cast<std::size_t>(sizes_box_->count()) < maker_.Choices().size()) {
    sizes_box_->addItem(QString::fromStdString(maker_.Choices()[static_cast<std::size_t>(sizes_box_->count())].label));
  }
  PlaceSizesBox();
  sizes_box_->setCurrentIndex(static_cast<int>(maker_.Chosen()));
  return true;
}

void MainWindow::QueuePictures(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  const bool already_queued = !queued_.empty();
  queued_.insert(queued_.end(), paths.begin(), paths.end());
  if (!already_queued) QMetaObject::invokeMethod(this, &MainWindow::ConvertQueued, Qt::QueuedConnection);
}

std::optional<std::string> MainWindow::ChoosePicture() { return choose_picture_(*this); }

void MainWindow::ChooseAndConvert() {
  const std::optional<std::string> chosen_path = ChoosePicture();
  if (!chosen_path) return;
  Convert(*chosen_path);
}

void MainWindow::Convert(const std::string& path) {
  // Names in the lines and the box are escaped as the companion prints
  // them: a name holding CR LF must not add lines of its own.
  const std::vector<std::string> paths = maker_.PathsNamedBy(path);
  const bool makes_set = maker_.MakesSets();
  try {
    const ConversionResult result = maker_.Convert(path, [this, &paths](const std::string& text) {
      status_box_->Append(QString::fromStdString(PrintableMessage(text, paths, "\r\n")));
    });
    if (makes_set && result == ConversionResult::kConverted) ShowLastIcon();
  } catch (...) {
    ShowFailure(std::current_exception(), *this, show_error_box_, paths);
  }
}

void MainWindow::Replace(int size, std::optional<std::string> picture_path) {
  if (!picture_path) picture_path = ChoosePicture();
  if (!picture_path) return;
  const std::vector<std::string> paths = maker_.PathsNamedByReplacing(*picture_path);
  try {
    const ConversionResult result = maker_.Replace(size, *picture_path, [this, &paths](const std::string& text) {
      status_box_->Append(QString::fromStdString(PrintableMessage(text, paths, "\r\n")));
    });
    if (result == ConversionResult::kConverted) ShowLastIcon();
  } catch (...) {
    ShowFailure(std::current_exception(), *this, show_error_box_, paths);
  }
}

void MainWindow::ShowLastIcon() {
  if (!maker_.LastIcon()) return;
  band_->setGeometry(0, kClientSize.height, width(), 0);
  band_->ShowIcon(*maker_.LastIcon());
  band_->show();
  resize(width(), kClientSize.height + band_->height());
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
