#include "window/main_window_windows.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>
#include <versionhelpers.h>

#include "convert/convert_picture.h"
#include "convert/printable_text.h"
#include "core/paths_windows.h"
#include "window/appearance_windows.h"
#include "window/file_dialog_windows.h"
#include "window/picture_sources_windows.h"
#include "window/placement_windows.h"
#include "window/preview.h"
#include "window/status_box_windows.h"
#include "window/window_layout.h"

namespace mefa::window {
namespace {

constexpr wchar_t kWindowClass[] = L"MefaPixMainWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr UINT kConvertQueuedMessage = WM_APP + 1;
constexpr UINT kReplaceDroppedMessage = WM_APP + 2;
constexpr UINT kReplaceCommand = 1;
// Room for every choice when a drop-down list opens.
constexpr int kListHeightInLines = 8;
constexpr UINT_PTR kQueueRetryTimer = 1;
constexpr UINT kQueueRetryMilliseconds = 20;
constexpr UINT_PTR kButtonSubclass = 1;

// The window's background: the end colour of an inactive caption's gradient.
constexpr int kBackgroundColour = COLOR_GRADIENTINACTIVECAPTION;

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, kWindowClass, &existing)) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, L"MAINICON");
  window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(kBackgroundColour + 1));
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);
}

HMENU ControlId(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

// The command-link look needs the common controls of version 6 (asked for
// by the manifest), which come with Windows 6.0.
DWORD ButtonStyle(bool focused) {
  if (IsWindowsVistaOrGreater()) return focused ? BS_DEFCOMMANDLINK : BS_COMMANDLINK;
  return focused ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance)
    : instance_(instance),
      dpi_(PixelsPerInchOf(nullptr)),
      fonts_(std::make_unique<WindowFonts>(dpi_)),
      status_box_brush_(CreateSolidBrush(
          RGB(kStatusBoxBackground.red, kStatusBoxBackground.green, kStatusBoxBackground.blue))),
      choose_picture_([this](HWND owner) { return ExecuteOpenDialogFor(owner, maker_.DialogFilter()); }),
      show_error_box_(&ShowErrorMessageBox) {
  RegisterWindowClass(instance_, &MainWindow::WindowProcedure);
  RegisterPreviewCellClass(instance_, &MainWindow::CellProcedure);
  RECT outer{0, 0, fonts_->Scaled(kClientSize.width), fonts_->Scaled(kClientSize.height)};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  CreateWindowExW(0, kWindowClass, WideFromUtf8(kWindowCaption).c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("The window cannot be created");
  // Laid out at the pixels per inch of the monitor it opened on.
  if (const int dpi = PixelsPerInchOf(window_); dpi != dpi_) {
    dpi_ = dpi;
    fonts_ = std::make_unique<WindowFonts>(dpi_);
    SizeClient(fonts_->Scaled(kClientSize.width), fonts_->Scaled(kClientSize.height));
  }
  CreateControls();
  DragAcceptFiles(window_, TRUE);
}

void MainWindow::SizeClient(int width, int height) {
  RECT outer{0, 0, width, height};
  // The frame at the window's own pixels per inch, where the system can say.
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust_for_dpi = reinterpret_cast<AdjustForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjust_for_dpi != nullptr) {
    adjust_for_dpi(&outer, kWindowStyle, FALSE, 0, static_cast<UINT>(dpi_));
  } else {
    AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  }
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the frame is not the one asked for (a system that does not scale
  // it), the client area is what counts.
  RECT client{};
  GetClientRect(window_, &client);
  if (client.right != width || client.bottom != height) {
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + width - client.right,
                 outer.bottom - outer.top + height - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void MainWindow::PlaceControls() {
  const auto place = [this](HWND control, const ControlBounds& layout, HFONT font) {
    MoveWindow(control, fonts_->Scaled(layout.left), fonts_->Scaled(layout.top), fonts_->Scaled(layout.width),
               fonts_->Scaled(layout.height), TRUE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  };
  place(convert_button_, kConvertButtonBounds, fonts_->Button());
  place(status_box_, kStatusBoxBounds, fonts_->Window());
  const SIZE credit_size = TextExtent(fonts_->Credit(), WideFromUtf8(kCreditText).c_str());
  place(credit_, {kCreditPosition.left, kCreditPosition.top, 0, 0}, fonts_->Credit());
  SetWindowPos(credit_, nullptr, 0, 0, credit_size.cx, credit_size.cy, SWP_NOMOVE | SWP_NOZORDER);
  PlaceSizes();
  // The band is made again at the new scale.
  if (background_box_ != nullptr) {
    DestroyWindow(background_label_);
    DestroyWindow(background_box_);
    background_label_ = background_box_ = nullptr;
  }
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  DeleteObject(status_box_brush_);
}

void MainWindow::CreateControls() {
  const auto bounds = [this](const ControlBounds& layout) {
    const int left = fonts_->Scaled(layout.left);
    const int top = fonts_->Scaled(layout.top);
    return RECT{left, top, left + fonts_->Scaled(layout.width), top + fonts_->Scaled(layout.height)};
  };

  // Created in tab order: the button first, then the status box.
  const RECT button = bounds(kConvertButtonBounds);
  convert_button_ = CreateWindowExW(0, WC_BUTTONW, WideFromUtf8(kConvertButtonCaption).c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | ButtonStyle(false), button.left, button.top,
                                    button.right - button.left, button.bottom - button.top, window_,
                                    ControlId(kConvertButtonId), instance_, nullptr);
  SendMessageW(convert_button_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->Button()), FALSE);
  SetWindowSubclass(convert_button_, &MainWindow::ButtonProcedure, kButtonSubclass, 0);

  status_box_ = CreateStatusBox(window_, kStatusBoxId, bounds(kStatusBoxBounds));
  SendMessageW(status_box_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->Window()), FALSE);
  AppendToStatusBox(status_box_, WideFromUtf8(kInitialStatusLine));
  SendMessageW(status_box_, EM_SETSEL, 0, 0);

  // Sized to its one line of text, from its top-left corner.
  const std::wstring credit_text = WideFromUtf8(kCreditText);
  const SIZE credit_size = TextExtent(fonts_->Credit(), credit_text.c_str());
  credit_ = CreateWindowExW(0, WC_STATICW, credit_text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                            fonts_->Scaled(kCreditPosition.left), fonts_->Scaled(kCreditPosition.top), credit_size.cx,
                            credit_size.cy, window_, ControlId(kCreditId), instance_, nullptr);
  SendMessageW(credit_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->Credit()), FALSE);

  // The sizes share the credit's row. The list is left out of the Tab
  // cycle of the button and the box, which is as it always was; Alt+S
  // reaches it.
  const std::wstring sizes_label = WideFromUtf8(kSizesLabelWithAccelerator);
  sizes_label_ = CreateWindowExW(0, WC_STATICW, sizes_label.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, window_,
                                 ControlId(kSizesLabelId), instance_, nullptr);
  sizes_box_ = CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 0, 0,
                               window_, ControlId(kSizesBoxId), instance_, nullptr);
  PlaceSizes();
  int widest = 0;
  for (const SizeChoice& choice : maker_.Choices()) {
    const std::wstring label = WideFromUtf8(choice.label);
    SendMessageW(sizes_box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    widest = std::max(widest, static_cast<int>(TextExtent(fonts_->Window(), label.c_str()).cx));
  }
  SendMessageW(sizes_box_, CB_SETCURSEL, 0, 0);
  // The closed list is narrower than its longest choice; the open one is not.
  SendMessageW(sizes_box_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + fonts_->Scaled(kListHeightInLines * 3)), 0);

  focused_control_ = convert_button_;
}

void MainWindow::PlaceSizes() {
  // Right of the credit, clear of it whatever face stands in for its own;
  // the list ends at the status box's right edge.
  RECT credit{};
  GetWindowRect(credit_, &credit);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&credit), 2);
  const SIZE label_size = TextExtent(fonts_->Window(), WideFromUtf8(kSizesLabel).c_str());
  const int label_left = std::max(fonts_->Scaled(kSizesLabelPosition.left), static_cast<int>(credit.right) + fonts_->Scaled(kSizesGap));
  MoveWindow(sizes_label_, label_left, fonts_->Scaled(kSizesLabelPosition.top), label_size.cx, label_size.cy, TRUE);
  SendMessageW(sizes_label_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->Window()), TRUE);
  const int box_left = std::max(fonts_->Scaled(kSizesBoxBounds.left), label_left + static_cast<int>(label_size.cx) + fonts_->Scaled(kSizesGap));
  const int box_right = fonts_->Scaled(kSizesBoxBounds.left + kSizesBoxBounds.width);
  MoveWindow(sizes_box_, box_left, fonts_->Scaled(kSizesBoxBounds.top), box_right - box_left,
             fonts_->Scaled(kSizesBoxBounds.height * kListHeightInLines), TRUE);
  SendMessageW(sizes_box_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->Window()), TRUE);
}

int MainWindow::ClientWidth() const {
  RECT client{};
  GetClientRect(window_, &client);
  return client.right;
}

bool MainWindow::ChooseSizes(const std::string& list) {
  if (!maker_.ChooseList(list)) return false;
  const auto count = static_cast<std::size_t>(SendMessageW(sizes_box_, CB_GETCOUNT, 0, 0));
  for (std::size_t i = count; i < maker_.Choices().size(); ++i) {
    const std::wstring label = WideFromUtf8(maker_.Choices()[i].label);
    SendMessageW(sizes_box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
  }
  SendMessageW(sizes_box_, CB_SETCURSEL, maker_.Chosen(), 0);
  return true;
}

void MainWindow::AppendStatus(const std::string& text) { AppendToStatusBox(status_box_, WideFromUtf8(text)); }

void MainWindow::CreateBandControls() {
  if (background_box_ != nullptr) return;
  const int top = fonts_->Scaled(kClientSize.height);
  const std::wstring label = WideFromUtf8(kBackgroundLabel);
  const SIZE label_size = TextExtent(fonts_->Window(), label.c_str());
  background_label_ = CreateWindowExW(0, WC_STATICW, label.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                      fonts_->Scaled(kBandMargin), top + fonts_->Scaled(kBandMargin + 3), label_size.cx,
                                      label_size.cy, window_, ControlId(kBackgroundLabelId), instance_, nullptr);
  SendMessageW(background_label_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->Window()), FALSE);
  int widest = 0;
  for (const char* choice : kBackgroundChoices) {
    widest = std::max(widest, static_cast<int>(TextExtent(fonts_->Window(), WideFromUtf8(choice).c_str()).cx));
  }
  background_box_ = CreateWindowExW(
      0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
      fonts_->Scaled(kBandMargin) + label_size.cx + fonts_->Scaled(4), top + fonts_->Scaled(kBandMargin),
      widest + GetSystemMetrics(SM_CXVSCROLL) + fonts_->Scaled(8), fonts_->Scaled(kBackgroundRowHeight * kListHeightInLines),
      window_, ControlId(kBackgroundBoxId), instance_, nullptr);
  SendMessageW(background_box_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->Window()), FALSE);
  for (const char* choice : kBackgroundChoices) {
    SendMessageW(background_box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(choice).c_str()));
  }
  SendMessageW(background_box_, CB_SETCURSEL, 0, 0);
  // Before the cells in the Tab order, also when made again at a new scale
  // with the cells kept.
  SetWindowPos(background_label_, sizes_box_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(background_box_, background_label_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void MainWindow::ShowLastIcon() {
  if (!maker_.LastIcon()) return;
  CreateBandControls();
  // The focus stays on the cell of the same size.
  std::optional<int> focused_size;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (GetFocus() == cells_[i]) focused_size = cell_views_[i].size;
  }
  cell_views_.clear();
  cell_images_.clear();

  const ShownIcon& icon = *maker_.LastIcon();
  std::vector<int> extents;
  for (const ShownImage& image : icon.images) extents.push_back(std::max(image.size / ShownReduction(image.size), 1));
  const int caption_height = 2 * TextExtent(fonts_->Window(), L"0").cy;
  const int top = fonts_->Scaled(kClientSize.height);
  const BandLayout layout = LayOutBand(extents, ClientWidth(), top + fonts_->Scaled(kBandMargin + kBackgroundRowHeight + kCellGap),
                                       fonts_->Scaled(kBandMargin), fonts_->Scaled(kCellGap), fonts_->Scaled(kCellMinWidth),
                                       caption_height);
  // What each cell shows, in place before any cell window is touched: the
  // cells' messages read it.
  for (std::size_t i = 0; i < icon.images.size(); ++i) {
    const ShownImage& image = icon.images[i];
    const CellPlace& place = layout.cells[i];
    cell_views_.push_back({image.size, place.image_extent, place.caption_top - place.top, Picture()});
    Picture kept(image.picture.Width(), image.picture.Height(), PixelLayout::kBgra32, false);
    std::copy(image.picture.Bytes().begin(), image.picture.Bytes().end(), kept.Bytes().begin());
    cell_images_.push_back(std::move(kept));
  }
  // The cells of the last icon are kept for this one where they can be:
  // making windows is most of what showing an icon costs.
  while (cells_.size() > icon.images.size()) {
    HWND extra = cells_.back();
    cells_.pop_back();
    DestroyWindow(extra);
  }
  for (std::size_t i = 0; i < icon.images.size(); ++i) {
    const ShownImage& image = icon.images[i];
    const CellPlace& place = layout.cells[i];
    const std::wstring name = WideFromUtf8(CellAccessibleName(image.size, image.replaced));
    const int height = place.caption_top - place.top + caption_height;
    if (i < cells_.size()) {
      SetWindowTextW(cells_[i], name.c_str());
      SetWindowPos(cells_[i], nullptr, place.left, place.top, place.width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      // After the band's list in the Tab order: each new cell is created last.
      HWND cell = CreateWindowExW(0, kPreviewCellClass, name.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, place.left,
                                  place.top, place.width, height, window_,
                                  ControlId(kFirstCellId + static_cast<int>(i)), instance_, nullptr);
      DragAcceptFiles(cell, TRUE);
      cells_.push_back(cell);
    }
  }
  DrawCells();
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (focused_size == cell_views_[i].size) SetFocus(cells_[i]);
  }

  SizeClient(ClientWidth(), layout.height);
}

void MainWindow::DrawCells() {
  const auto chosen = SendMessageW(background_box_, CB_GETCURSEL, 0, 0);
  const auto background = static_cast<PreviewBackground>(chosen < 0 ? 0 : chosen);
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    cell_views_[i].shown = ShownPixels(cell_images_[i], ShownReduction(cell_views_[i].size), background);
    InvalidateRect(cells_[i], nullptr, TRUE);
  }
}

void MainWindow::Replace(int size, std::optional<std::string> picture_path) {
  if (!picture_path) picture_path = choose_picture_(window_);
  if (!picture_path) return;
  const std::vector<std::string> paths = maker_.PathsNamedByReplacing(*picture_path);
  try {
    const ConversionResult result = maker_.Replace(size, *picture_path, [this, &paths](const std::string& text) {
      AppendToStatusBox(status_box_, WideFromUtf8(PrintableMessage(text, paths, "\r\n")));
    });
    if (result == ConversionResult::kConverted) ShowLastIcon();
  } catch (...) {
    ShowFailure(std::current_exception(), window_, show_error_box_, paths);
  }
}

void MainWindow::Show(int show_command) {
  if (!placed_) {
    placed_ = true;
    RECT outer{};
    GetWindowRect(window_, &outer);
    const POINT top_left = CentredOnWorkArea({outer.right - outer.left, outer.bottom - outer.top});
    SetWindowPos(window_, nullptr, top_left.x, top_left.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const bool honoured = show_command == SW_SHOWMAXIMIZED || show_command == SW_SHOWMINNOACTIVE;
  ShowWindow(window_, honoured ? show_command : SW_SHOWNORMAL);
  UpdateWindow(window_);
}

void MainWindow::QueuePictures(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  const bool already_queued = !queued_.empty();
  queued_.insert(queued_.end(), paths.begin(), paths.end());
  if (!already_queued) PostMessageW(window_, kConvertQueuedMessage, 0, 0);
}

bool MainWindow::HandleDialogKeys(MSG& message) {
  if (window_ == nullptr) return false;
  // Alt+S: the sizes, though the list is no Tab stop.
  if (message.message == WM_SYSKEYDOWN && message.wParam == 'S' &&
      (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
    SetFocus(sizes_box_);
    return true;
  }
  return IsDialogMessageW(window_, &message) != FALSE;
}

void MainWindow::ChooseAndConvert() {
  const std::optional<std::string> chosen_path = choose_picture_(window_);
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
      AppendToStatusBox(status_box_, WideFromUtf8(PrintableMessage(text, paths, "\r\n")));
    });
    if (makes_set && result == ConversionResult::kConverted) ShowLastIcon();
  } catch (...) {
    ShowFailure(std::current_exception(), window_, show_error_box_, paths);
  }
}

void MainWindow::ConvertQueued() {
  // Posted from inside another command's dialog or box: wait for it.
  if (converting_) {
    SetTimer(window_, kQueueRetryTimer, kQueueRetryMilliseconds, nullptr);
    return;
  }
  KillTimer(window_, kQueueRetryTimer);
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
  // Nothing may leave through the system's window procedure.
  try {
    command();
  } catch (...) {
    ShowFailure(std::current_exception(), window_, show_error_box_, {});
  }
  converting_ = false;
}

void MainWindow::MoveFocus(bool backwards) {
  HWND focus = GetFocus();
  if (HWND next = GetNextDlgTabItem(window_, IsChild(window_, focus) ? focus : nullptr, backwards)) SetFocus(next);
}

HBRUSH MainWindow::ControlColours(HDC device, HWND control) {
  if (control == status_box_) {
    SetTextColor(device, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(device, RGB(kStatusBoxBackground.red, kStatusBoxBackground.green, kStatusBoxBackground.blue));
    return status_box_brush_;
  }
  if (control == credit_) {
    SetTextColor(device, GetSysColor(COLOR_INACTIVECAPTIONTEXT));
    SetBkMode(device, TRANSPARENT);
  }
  if (control == sizes_label_ || control == background_label_) {
    SetTextColor(device, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(device, TRANSPARENT);
  }
  // The label's and the button's surroundings show the window's background.
  return GetSysColorBrush(kBackgroundColour);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == kConvertButtonId && HIWORD(wparam) == BN_CLICKED) {
        if (!Busy()) Run([this] { ChooseAndConvert(); });
        return 0;
      }
      if (LOWORD(wparam) == kSizesBoxId && HIWORD(wparam) == CBN_SELCHANGE) {
        const auto chosen = SendMessageW(sizes_box_, CB_GETCURSEL, 0, 0);
        if (chosen >= 0) maker_.Choose(static_cast<std::size_t>(chosen));
        return 0;
      }
      if (LOWORD(wparam) == kBackgroundBoxId && HIWORD(wparam) == CBN_SELCHANGE) {
        DrawCells();
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(ControlColours(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam)));
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wparam);
      std::vector<std::string> paths;
      if (!Busy()) paths = DroppedFiles(drop);
      DragFinish(drop);
      // Converted once the drop has ended, so that an error box does not
      // hold up the program the files came from.
      QueuePictures(paths);
      return 0;
    }
    case kConvertQueuedMessage:
      ConvertQueued();
      return 0;
    case kReplaceDroppedMessage:
      if (dropped_replacement_ && !Busy()) {
        const auto [size, path] = *dropped_replacement_;
        dropped_replacement_.reset();
        Run([this, size, &path] { Replace(size, path); });
      }
      return 0;
    case WM_TIMER:
      if (wparam == kQueueRetryTimer) {
        ConvertQueued();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // As a dialog does: the focused control is kept while the window is
      // inactive and gets the focus back on return (the button at first).
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) focused_control_ = focus;
      } else if (!HIWORD(wparam)) {
        SetFocus(focused_control_);
      }
      return 0;
    case WM_SETFOCUS:
      SetFocus(focused_control_);
      return 0;
    case WM_NEXTDLGCTL:
      // Sent by the status box for Tab and Shift+Tab.
      if (LOWORD(lparam)) {
        SetFocus(reinterpret_cast<HWND>(wparam));
      } else {
        MoveFocus(wparam != 0);
      }
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale, or the scale was changed: the
      // layout again by the height of "0" at the new pixels per inch.
      const RECT suggested = *reinterpret_cast<const RECT*>(lparam);
      const auto background = background_box_ != nullptr ? SendMessageW(background_box_, CB_GETCURSEL, 0, 0) : 0;
      std::unique_ptr<WindowFonts> old_fonts = std::move(fonts_);
      dpi_ = HIWORD(wparam);
      fonts_ = std::make_unique<WindowFonts>(dpi_);
      PlaceControls();
      SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SizeClient(fonts_->Scaled(kClientSize.width), fonts_->Scaled(kClientSize.height));
      if (!cells_.empty()) {
        CreateBandControls();
        SendMessageW(background_box_, CB_SETCURSEL, static_cast<WPARAM>(background), 0);
        ShowLastIcon();
      }
      old_fonts.reset();
      return 0;
    }
    case WM_DESTROY:
      DragAcceptFiles(window_, FALSE);
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = self->convert_button_ = self->status_box_ = self->credit_ = nullptr;
    self->sizes_label_ = self->sizes_box_ = self->background_label_ = self->background_box_ = nullptr;
    self->cells_.clear();
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->HandleMessage(message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::CellProcedure(HWND cell, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND parent = GetParent(cell);
  auto* self = parent == nullptr ? nullptr : reinterpret_cast<MainWindow*>(GetWindowLongPtrW(parent, GWLP_USERDATA));
  if (self != nullptr) {
    const auto at = std::find(self->cells_.begin(), self->cells_.end(), cell);
    if (at != self->cells_.end() && static_cast<std::size_t>(at - self->cells_.begin()) < self->cell_views_.size()) {
      return self->HandleCellMessage(cell, static_cast<std::size_t>(at - self->cells_.begin()), message, wparam, lparam);
    }
  }
  return DefWindowProcW(cell, message, wparam, lparam);
}

LRESULT MainWindow::HandleCellMessage(HWND cell, std::size_t index, UINT message, WPARAM wparam, LPARAM lparam) {
  const int size = cell_views_[index].size;
  switch (message) {
    case WM_PAINT:
      PaintCell(cell, cell_views_[index], fonts_->Window(), kBackgroundColour);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(cell, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      // The arrows move between the cells.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      const int step = wparam == VK_LEFT || wparam == VK_UP ? -1 : wparam == VK_RIGHT || wparam == VK_DOWN ? 1 : 0;
      if (step == 0) break;
      const auto next = static_cast<std::ptrdiff_t>(index) + step;
      if (next >= 0 && next < static_cast<std::ptrdiff_t>(cells_.size())) SetFocus(cells_[static_cast<std::size_t>(next)]);
      return 0;
    }
    case WM_CONTEXTMENU: {
      if (Busy()) return 0;
      // From the keyboard (-1, -1) the menu opens at the cell.
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (lparam == -1) {
        RECT bounds{};
        GetWindowRect(cell, &bounds);
        at = {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
      }
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING, kReplaceCommand, WideFromUtf8(kReplaceMenuItem).c_str());
      SetMenuDefaultItem(menu, kReplaceCommand, FALSE);
      const BOOL chosen =
          TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr);
      DestroyMenu(menu);
      if (chosen == static_cast<BOOL>(kReplaceCommand)) Run([this, size] { Replace(size, std::nullopt); });
      return 0;
    }
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wparam);
      std::vector<std::string> paths;
      if (!Busy()) paths = DroppedFiles(drop);
      DragFinish(drop);
      // One size takes one picture, once the drop has ended.
      if (paths.size() == 1) {
        dropped_replacement_ = {size, paths.front()};
        PostMessageW(window_, kReplaceDroppedMessage, 0, 0);
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(cell, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::ButtonProcedure(HWND button, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                             DWORD_PTR /*data*/) {
  // The default style while focused: Enter then runs the button, and it
  // shows as the default one.
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    const LRESULT result = DefSubclassProc(button, message, wparam, lparam);
    SendMessageW(button, BM_SETSTYLE, ButtonStyle(message == WM_SETFOCUS), TRUE);
    return result;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(button, &MainWindow::ButtonProcedure, id);
  return DefSubclassProc(button, message, wparam, lparam);
}

}  // namespace mefa::window
