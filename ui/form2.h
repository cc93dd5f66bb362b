// The main window: a status box, the command button and a credit line.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "ui/window_error_box.h"

class QCommandLinkButton;
class QLabel;

namespace mefa::ui {

class TMemo;

// Client area and control places, in pixels at 96 pixels per inch.
inline constexpr QSize kClientSize{297, 162};
inline constexpr QRect kMemoStatusBounds{4, 4, 289, 73};
inline constexpr QRect kBtnConvertBounds{64, 83, 175, 47};
inline constexpr QPoint kLabel1Position{1, 144};

inline constexpr char kFormCaption[] = "Mefa-pix";
inline constexpr char kBtnConvertCaption[] = "Load and convert";
inline constexpr char kInitialStatusLine[] = "Select a BMP, JPG, GIF or PNG to convert to ICO...";
inline constexpr char kCreditText[] = "Made by the Mefa-Pix team";

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  // Owned by the window, in the order they are declared.
  QCommandLinkButton* Btn_Convert;
  QLabel* Label1;
  TMemo* MemoStatus;

  // The conversion command: asks for a picture and converts it, reporting
  // to the status box. Failures leave it as exceptions.
  void Btn_ConvertClick(QObject* Sender);

  // Seams for tests. The defaults show the real file dialog and message box.
  std::function<std::optional<std::string>(QWidget& owner)> OpenDialog;
  ErrorBoxFunction ErrorBox;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The click as the window runs it: what escapes the command is shown.
  void RunConvertCommand();

  bool placed_ = false;
};

// The window's single instance, made by the application at start-up.
extern TForm2* Form2;

}  // namespace mefa::ui
