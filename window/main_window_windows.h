// The main window on Windows, built from the system's own controls: a
// status box, the convert command link, a credit line and the choice of
// icon sizes; once an icon set is written, a preview band of its images
// below them. Pictures reach the conversion from the button's file dialog,
// from a drop on the window, or from the command line at start.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "window/error_box_windows.h"
#include "window/icon_maker.h"
#include "window/preview_cells_windows.h"

namespace mefa::window {

class WindowFonts;

// Asks the user for a picture; nothing when the user cancels.
using PictureChooser = std::function<std::optional<std::string>(HWND owner)>;

class MainWindow {
 public:
  inline static constexpr int kConvertButtonId = 100;
  inline static constexpr int kStatusBoxId = 101;
  inline static constexpr int kCreditId = 102;
  inline static constexpr int kSizesLabelId = 103;
  inline static constexpr int kSizesBoxId = 104;
  inline static constexpr int kBackgroundLabelId = 105;
  inline static constexpr int kBackgroundBoxId = 106;
  inline static constexpr int kFirstCellId = 200;

  // Creates the window and its controls, hidden. The application icon is
  // the MAINICON resource of the program.
  explicit MainWindow(HINSTANCE instance);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  HWND Handle() const { return window_; }
  HWND StatusBox() const { return status_box_; }
  HWND ConvertButton() const { return convert_button_; }
  HWND Credit() const { return credit_; }
  HWND SizesLabel() const { return sizes_label_; }
  HWND SizesBox() const { return sizes_box_; }
  // The band's controls: none until an icon set is written.
  HWND BackgroundBox() const { return background_box_; }
  const std::vector<HWND>& Cells() const { return cells_; }
  const std::vector<CellView>& CellViews() const { return cell_views_; }
  const IconMaker& Maker() const { return maker_; }

  // A --sizes LIST from the command line chooses its entry (added when it
  // is no preset); false for a text that is no list.
  bool ChooseSizes(const std::string& list);
  // A line of the program's own in the status box (a usage error).
  void AppendStatus(const std::string& text);

  // Seams for tests. The defaults show the real file dialog and message box.
  void SetPictureChooser(PictureChooser choose_picture) { choose_picture_ = std::move(choose_picture); }
  void SetErrorBox(ErrorBoxFunction show_error_box) { show_error_box_ = std::move(show_error_box); }

  // Centres the window in the work area the first time, then shows it:
  // maximised or minimised when the program was started so, else normally.
  void Show(int show_command);

  // Converts the pictures one after another once the message loop gets to
  // them, each as if it had been chosen in the dialog: its status lines, or
  // its error box, and then the next.
  void QueuePictures(const std::vector<std::string>& paths);

  // A conversion is running or waiting; the window takes no other input.
  bool Busy() const { return converting_ || !queued_.empty(); }

  // Tab, Shift+Tab and Enter as in a dialog, Alt+S to the sizes. True when
  // the message was handled and must not be dispatched again.
  bool HandleDialogKeys(MSG& message);

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK CellProcedure(HWND cell, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleCellMessage(HWND cell, std::size_t index, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ButtonProcedure(HWND button, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                          DWORD_PTR data);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  HBRUSH ControlColours(HDC device, HWND control);
  void CreateControls();
  void MoveFocus(bool backwards);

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
  void DrawCells();
  void CreateBandControls();
  int ClientWidth() const;
  // The frame around a client area of this size, at the window's scale.
  void SizeClient(int width, int height);
  // Every control's place and font again, after the scale changed.
  void PlaceControls();
  // The sizes' label and list in the credit's row.
  void PlaceSizes();

  HINSTANCE instance_;
  int dpi_;
  std::unique_ptr<WindowFonts> fonts_;
  HBRUSH status_box_brush_ = nullptr;
  HWND window_ = nullptr;
  HWND convert_button_ = nullptr;
  HWND status_box_ = nullptr;
  HWND credit_ = nullptr;
  HWND sizes_label_ = nullptr;
  HWND sizes_box_ = nullptr;
  HWND background_label_ = nullptr;
  HWND background_box_ = nullptr;
  std::vector<HWND> cells_;
  std::vector<CellView> cell_views_;
  std::vector<Picture> cell_images_;
  IconMaker maker_;
  // A picture dropped on a cell, replaced once the drop has ended.
  std::optional<std::pair<int, std::string>> dropped_replacement_;
  // The control that gets the focus back when the window is activated.
  HWND focused_control_ = nullptr;
  PictureChooser choose_picture_;
  ErrorBoxFunction show_error_box_;
  std::vector<std::string> queued_;
  bool converting_ = false;
  bool placed_ = false;
};

}  // namespace mefa::window
