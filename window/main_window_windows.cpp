#include "window/main_window_windows.h"

#include <exception>
#include <stdexcept>

#include <commctrl.h>
#include <shellapi.h>
#include <versionhelpers.h>

#include "convert/convert_picture.h"
#include "convert/printable_text.h"
#include "core/paths_windows.h"
#include "window/appearance_windows.h"
#include "window/file_dialog_windows.h"
#include "window/picture_sources_windows.h"
#include "window/placement_windows.h"
#include "window/status_box_windows.h"
#include "window/window_layout.h"

namespace mefa::window {
namespace {

constexpr wchar_t kWindowClass[] = L"MefaPixMainWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr UINT kConvertQueuedMessage = WM_APP + 1;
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
      fonts_(std::make_unique<WindowFonts>()),
      status_box_brush_(CreateSolidBrush(
          RGB(kStatusBoxBackground.red, kStatusBoxBackground.green, kStatusBoxBackground.blue))),
      choose_picture_(&ExecuteOpenDialog),
      show_error_box_(&ShowErrorMessageBox) {
  RegisterWindowClass(instance_, &MainWindow::WindowProcedure);
  RECT outer{0, 0, fonts_->Scaled(kClientSize.width), fonts_->Scaled(kClientSize.height)};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  CreateWindowExW(0, kWindowClass, WideFromUtf8(kWindowCaption).c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("The window cannot be created");
  CreateControls();
  DragAcceptFiles(window_, TRUE);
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

  focused_control_ = convert_button_;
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
  const std::vector<std::string> paths = PathsInMessagesAbout(path);
  try {
    ConvertPicture(path, [this, &paths](const std::string& text) {
      AppendToStatusBox(status_box_, WideFromUtf8(PrintableMessage(text, paths, "\r\n")));
    });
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
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->HandleMessage(message, wparam, lparam);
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
