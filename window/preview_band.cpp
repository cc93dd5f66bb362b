/*
 * Shows the last icon's images as focusable child widgets below a background chooser. ShowIcon
 * discards the old cells, builds new ones from LayOutBand's places and keeps a copy of the pixels;
 * Redraw renders those copies through PreviewCell::Show, and runs again when the chooser changes.
 * A cell changes no icon itself: menu choices and drops leave as signals carrying the icon size,
 * which the band passes on as its own. cells_ and images_ share one index and must be filled
 * together.
 */
#include "window/preview_band.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include "window/appearance.h"
#include "window/dropped_files.h"

namespace mefa::window {
namespace {

// Copies row by row, so the two buffers need not share a stride, and the result owns its pixels.
// The ratio tells Qt how many pixels make a layout unit: 64 pixels at ratio 2 cover 32 units.
QImage ImageOf(const Picture& shown, qreal pixel_ratio) {
  // Opaque BGRA, as Qt's 32-bit RGB lays it out in memory.
  QImage image(shown.Width(), shown.Height(), QImage::Format_RGB32);
  for (int y = 0; y < shown.Height(); ++y) {
    std::copy_n(shown.Row(y).data(), static_cast<std::size_t>(shown.Width()) * 4, image.scanLine(y));
  }
  image.setDevicePixelRatio(pixel_ratio);
  return image;
}

QString CaptionText(int size) {
  QStringList lines;
  for (const std::string& line : CellCaption(size)) lines << QString::fromStdString(line);
  return lines.join(u'\n');
}

}  // namespace

PreviewCell::PreviewCell(const ShownImage& image, int image_extent, int image_area, QWidget* parent)
    : QWidget(parent),
      size_(image.size),
      replaced_(image.replaced),
      image_extent_(image_extent),
      image_area_(image_area) {
  setObjectName(QStringLiteral("PreviewCell%1").arg(size_));
  setAccessibleName(QString::fromStdString(CellAccessibleName(size_, replaced_)));
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
}

void PreviewCell::Show(const Picture& image, PreviewBackground background) {
  // The factor comes from size_, as it does for the extents in ShowIcon, so pixels and layout
  // agree.
  const int reduction = ShownReduction(size_);
  shown_ = ImageOf(ShownPixels(image, reduction, background), devicePixelRatioF());
  update();
}

void PreviewCell::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // Never smoothed: one image pixel is one device pixel.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const int left = (width() - image_extent_) / 2;
  // A smaller image starts lower, so that its bottom meets the caption: extent 16 in an area of 48
  // starts at 32.
  painter.drawImage(QPoint(left, image_area_ - image_extent_), shown_);
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect caption(0, image_area_, width(), height() - image_area_);
  painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, CaptionText(size_));
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // The outline reaches one pixel past the given width and height, so the rectangle is shrunk to
    // stay inside the cell.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void PreviewCell::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* replace = menu.addAction(QString::fromUtf8(kReplaceMenuItem));
  // With the entry already active, Enter picks it.
  menu.setActiveAction(replace);
  // From the keyboard the menu opens at the cell, not where the pointer is.
  const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(rect().center());
  // exec blocks until the menu closes and returns null when it is dismissed, which emits nothing.
  if (menu.exec(at) == replace) emit ReplaceAsked(size_);
}

void PreviewCell::keyPressEvent(QKeyEvent* event) {
  // Shift+F10 opens the menu as the Menu key does.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    // The event is built here and handled directly; its Keyboard reason makes the handler open the
    // menu at the cell's centre.
    QContextMenuEvent menu_event(QContextMenuEvent::Keyboard, rect().center(), mapToGlobal(rect().center()));
    contextMenuEvent(&menu_event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      emit StepAsked(this, -1);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      emit StepAsked(this, 1);
      return;
    default:
      // The base class ignores the key, which lets it travel on to the parent.
      QWidget::keyPressEvent(event);
  }
}

void PreviewCell::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers no drop to a widget that left the drag unaccepted, so several files, or none, are
  // turned away here.
  if (LocalFilesOf(event->mimeData()).size() == 1) event->acceptProposedAction();
}

void PreviewCell::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalFilesOf(event->mimeData());
  // One size takes one picture.
  if (paths.size() != 1) return;
  event->acceptProposedAction();
  emit PictureDropped(size_, paths.front());
}

PreviewBand::PreviewBand(QWidget* parent)
    : QWidget(parent),
      background_label_(new QLabel(QString::fromUtf8(kBackgroundLabel), this)),
      background_box_(new QComboBox(this)) {
  setObjectName(QStringLiteral("PreviewBand"));
  for (const char* choice : kBackgroundChoices) background_box_->addItem(QString::fromUtf8(choice));
  background_label_->setBuddy(background_box_);
  background_label_->adjustSize();
  background_label_->move(kBandMargin, kBandMargin + 3);
  int widest = 0;
  for (const char* choice : kBackgroundChoices) {
    widest = std::max(widest, background_box_->fontMetrics().horizontalAdvance(QString::fromUtf8(choice)));
  }
  background_box_->setGeometry(kBandMargin + background_label_->width() + 4, kBandMargin,
                               widest + 3 * background_box_->fontMetrics().height(), kBackgroundRowHeight);
  // Connected after the choices are added, since the first addItem changes the index and would
  // already call Redraw.
  connect(background_box_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
}

PreviewBackground PreviewBand::Background() const {
  // The choices were added in enum order, so the index is the value; -1, for no selection, falls
  // back to the checkerboard.
  return static_cast<PreviewBackground>(std::max(background_box_->currentIndex(), 0));
}

void PreviewBand::ShowIcon(const ShownIcon& icon) {
  // The focus stays on the cell of the same size.
  std::optional<int> focused_size;
  for (PreviewCell* cell : cells_) {
    if (cell->hasFocus()) focused_size = cell->IconSize();
    cell->hide();
    // Deletion waits for the event loop, because a cell's own handler may still be on the stack
    // when its signal leads here.
    cell->deleteLater();
  }
  cells_.clear();
  images_.clear();
  // One image pixel to one device pixel: on a scaled screen a cell takes
  // fewer of the layout's pixels.
  const qreal ratio = devicePixelRatioF();
  std::vector<int> extents;
  for (const ShownImage& image : icon.images) {
    const int shown = std::max(image.size / ShownReduction(image.size), 1);
    // Rounded up so that the image gets no less room than it needs: 16 pixels at ratio 1.5 take 11
    // units.
    extents.push_back(static_cast<int>(std::ceil(shown / ratio)));
  }
  // Two lines are reserved even under a one-line caption, so a row's height does not depend on
  // which captions it holds.
  const int caption_height = 2 * fontMetrics().height();
  const BandLayout layout = LayOutBand(extents, width(), kBandMargin + kBackgroundRowHeight + kCellGap, kBandMargin,
                                       kCellGap, kCellMinWidth, caption_height);
  QWidget* previous = nullptr;
  for (std::size_t i = 0; i < icon.images.size(); ++i) {
    const CellPlace& place = layout.cells[i];
    auto* cell = new PreviewCell(icon.images[i], place.image_extent, place.caption_top - place.top, this);
    cell->setGeometry(place.left, place.top, place.width, place.caption_top - place.top + caption_height);
    connect(cell, &PreviewCell::ReplaceAsked, this, &PreviewBand::ReplaceAsked);
    connect(cell, &PreviewCell::PictureDropped, this, &PreviewBand::PictureDropped);
    // The sender's position is looked up when the key is pressed, and a cell no longer in cells_
    // is ignored. A step past either end does nothing rather than wrapping round.
    connect(cell, &PreviewCell::StepAsked, this, [this](PreviewCell* from, int step) {
      const auto at = std::find(cells_.begin(), cells_.end(), from);
      if (at == cells_.end()) return;
      const std::ptrdiff_t index = (at - cells_.begin()) + step;
      if (index >= 0 && index < static_cast<std::ptrdiff_t>(cells_.size())) cells_[static_cast<std::size_t>(index)]->setFocus(Qt::TabFocusReason);
    });
    if (previous != nullptr) setTabOrder(previous, cell);
    previous = cell;
    cell->show();
    cells_.push_back(cell);
    images_.push_back(Picture());
    // The band keeps a copy: the cells redraw from it when the background changes.
    Picture& kept = images_.back();
    const Picture& source = icon.images[i].picture;
    kept = Picture(source.Width(), source.Height(), PixelLayout::kBgra32, false);
    // A flat copy, so the source must hold no more bytes than a kBgra32 picture of its size.
    std::copy(source.Bytes().begin(), source.Bytes().end(), kept.Bytes().begin());
  }
  resize(width(), layout.height);
  Redraw();
  for (PreviewCell* cell : cells_) {
    // An empty focused_size equals no cell's size, so in that case no cell is given the focus.
    if (focused_size == cell->IconSize()) cell->setFocus(Qt::OtherFocusReason);
  }
}

void PreviewBand::Redraw() {
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i]->Show(images_[i], Background());
}

}  // namespace mefa::window
