// The main window: a status box, the convert button, a credit line and the
// choice of icon sizes; once an icon set is written, a preview band of its
// images below them. Pictures reach the conversion from the button's file
// dialog, from a drop on the window, or from the command line at start.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "window/error_box.h"
#include "window/icon_maker.h"
#include "window/window_layout.h"

class QComboBox;
class QCommandLinkButton;
class QLabel;

namespace mefa::window {

class PreviewBand;
class StatusBox;

// Asks the user for a picture; nothing when the user cancels.
using PictureChooser = std::function<std::optional<std::string>(QWidget& owner)>;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  StatusBox* Status() const { return status_box_; }
  QCommandLinkButton* ConvertButton() const { return convert_button_; }
  QLabel* Credit() const { return credit_; }
  QLabel* SizesLabel() const { return sizes_label_; }
  QComboBox* SizesBox() const { return sizes_box_; }
  // Hidden until an icon set is written.
  PreviewBand* Band() const { return band_; }
  const IconMaker& Maker() const { return maker_; }

  // A --sizes LIST from the command line chooses its entry (added when it
  // is no preset); false for a text that is no list.
  bool ChooseSizes(const std::string& list);

  // Seams for tests. The defaults show the real file dialog and message box.
  void SetPictureChooser(PictureChooser choose_picture) { choose_picture_ = std::move(choose_picture); }
  void SetErrorBox(ErrorBoxFunction show_error_box) { show_error_box_ = std::move(show_error_box); }

  // Converts the pictures one after another once the event loop gets to
  // them, each as if it had been chosen in the dialog: its status lines, or
  // its error box, and then the next.
  void QueuePictures(const std::vector<std::string>& paths);

  // A conversion is running or waiting; the window takes no other input.
  bool Busy() const { return converting_ || !queued_.empty(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The button's command: asks for a picture and converts it.
  void ChooseAndConvert();
  // Converts one picture; its failure is shown here, with its name escaped.
  void Convert(const std::string& path);
  void ConvertQueued();
  // Runs one command; what escapes it is shown, and the window carries on.
  void Run(const std::function<void()>& command);
  // A hand-made picture for one size of the last icon: dropped, or asked
  // for with the dialog when there is none.
  void Replace(int size, std::optional<std::string> picture_path);
  // Grows the window by the band, showing the last icon.
  void ShowLastIcon();
  std::optional<std::string> ChoosePicture();
  void PlaceSizesBox();

  QCommandLinkButton* convert_button_;
  QLabel* credit_;
  StatusBox* status_box_;
  QLabel* sizes_label_;
  QComboBox* sizes_box_;
  PreviewBand* band_;
  IconMaker maker_;
  PictureChooser choose_picture_;
  ErrorBoxFunction show_error_box_;
  std::vector<std::string> queued_;
  bool converting_ = false;
  bool placed_ = false;
};

}  // namespace mefa::window
