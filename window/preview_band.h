// The preview band under the Qt window's controls: each image of the last
// icon set in a cell of its own, drawn pixel for pixel over the chosen
// background, each cell taking a hand-made picture by its context menu or
// a drop.
#pragma once

#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "window/icon_maker.h"
#include "window/preview.h"

class QComboBox;
class QLabel;

namespace mefa::window {

class PreviewCell : public QWidget {
  Q_OBJECT

 public:
  // The image sits at the bottom of the top image_area pixels, centred
  // across; the caption below them, so a row's captions line up.
  PreviewCell(const ShownImage& image, int image_extent, int image_area, QWidget* parent);

  int IconSize() const { return size_; }
  bool Replaced() const { return replaced_; }
  // What is drawn: the image over the background, one image pixel to one
  // device pixel.
  const QImage& Shown() const { return shown_; }
  void Show(const Picture& image, PreviewBackground background);

 signals:
  void ReplaceAsked(int size);
  void PictureDropped(int size, const std::string& path);
  // Arrow keys: to the cell before (-1) or after (+1).
  void StepAsked(PreviewCell* from, int step);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int size_;
  bool replaced_;
  int image_extent_;
  int image_area_;
  QImage shown_;
};

class PreviewBand : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewBand(QWidget* parent);

  // Shows the icon's images, laid out for the band's width; the band's
  // height follows.
  void ShowIcon(const ShownIcon& icon);
  const std::vector<PreviewCell*>& Cells() const { return cells_; }
  QComboBox* BackgroundBox() const { return background_box_; }
  PreviewBackground Background() const;

 signals:
  void ReplaceAsked(int size);
  void PictureDropped(int size, const std::string& path);

 private:
  void Redraw();

  QLabel* background_label_;
  QComboBox* background_box_;
  std::vector<PreviewCell*> cells_;
  std::vector<Picture> images_;
};

}  // namespace mefa::window
