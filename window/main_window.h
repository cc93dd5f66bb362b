// The main window: a status box, the convert button and a credit line.
// Pictures reach the conversion command from the button's file dialog, from
// a drop on the window, or from the command line at start.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "window/error_box.h"
#include "window/window_layout.h"

class QCommandLinkButton;
class QLabel;

namespace mefa::window {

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

  QCommandLinkButton* convert_button_;
  QLabel* credit_;
  StatusBox* status_box_;
  PictureChooser choose_picture_;
  ErrorBoxFunction show_error_box_;
  std::vector<std::string> queued_;
  bool converting_ = false;
  bool placed_ = false;
};

}  // namespace mefa::window
