// The native window, built for real, with its file dialog and error box
// replaced by recorders: its look, its keys, and whole conversions through
// a click, a key, a drop or the command line.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Before the system headers, whose macros share its constants' names.
#include "support/bmp_builder.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "convert/convert_picture.h"
#include "core/paths_windows.h"
#include "support/temp_dir.h"
#include "window/file_dialog_windows.h"
#include "window/main_window_windows.h"
#include "window/status_box_windows.h"
#include "window/picture_sources_windows.h"
#include "window/window_layout.h"
#include "shell_drop.h"

namespace mefa::window {
namespace {

namespace fs = std::filesystem;
using mefa::test::SolidBmp;
using mefa::test::TempDir;

// What the status box holds before anything is appended; expected texts below are built by adding
// to it.
const std::string kInitialText = std::string(kInitialStatusLine) + "\r\n";
// This content can be read but is refused as a bitmap, so it leads to the error box and not to a
// line in the status box.
const std::vector<std::uint8_t> kBrokenBmp = {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct ShownErrorBox {
  HWND owner;
  std::string caption;
  std::string text;
};

// The wording is spelled out instead of taken from the converter, so a change there shows up as a
// failing test. The space before the first break is part of it.
std::string SuccessLines(const std::string& ico_path) {
  return "The conversion of the image to an icon file is complete. \r\nThe file is saved in: " + ico_path + "\r\n";
}

std::string RefusalLine() { return std::string(kRefusalText) + "\r\n"; }

// Text of any window, read as another program would read it.
std::string TextOf(HWND control) {
  // The length leaves out the terminating null, so the buffer gets one character more. WM_GETTEXT
  // returns the count it really copied, again without the null, and the resize cuts the string to
  // that.
  const auto length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return Utf8FromWide(text);
}

// The rectangle comes in screen coordinates and is mapped to the parent's client area.
// MapWindowPoints sees the RECT as two points, its top left and bottom right corners, hence the
// count of 2.
RECT ClientBoundsOf(HWND control) {
  RECT bounds{};
  GetWindowRect(control, &bounds);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

// The height of "0" in the window's face, measured here on its own: the
// layout is drawn for 13 pixels and follows the face where it differs.
int MeasuredTextHeight() {
  HDC screen = GetDC(nullptr);
  // A negative height asks for the height of the characters, not of the whole cell. It follows the
  // screen's resolution: 11 pixels at 96 dpi, 17 at 144 (16.5, rounded up).
  HFONT font = CreateFontW(-MulDiv(11, GetDeviceCaps(screen, LOGPIXELSY), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  HGDIOBJ previous = SelectObject(screen, font);
  SIZE extent{};
  GetTextExtentPoint32W(screen, L"0", 1, &extent);
  // A font must not be deleted while a device context still has it selected, so the previous one
  // goes back first.
  SelectObject(screen, previous);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return extent.cy;
}

// Runs the check on the first box or dialog the thread shows, from inside
// its modal loop, and then closes it with the command it returns.
class ModalInspector {
 public:
  using Check = std::function<WORD(HWND shown)>;

  // With no window given, SetTimer picks the id itself, and it must be kept for KillTimer. The
  // tick is delivered by whatever message loop runs on this thread, also the one inside a modal
  // box, which is how the check gets to run while the test is blocked.
  explicit ModalInspector(Check check) : check_(std::move(check)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 50, &ModalInspector::Tick);
  }
  // Inspectors must not overlap: the end of one clears the shared pointer, and with it a second
  // one's registration.
  ~ModalInspector() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  int Seen() const { return seen_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_ == nullptr) return;
    HWND shown = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM found) -> BOOL {
          wchar_t name[16] = {};
          GetClassNameW(candidate, name, 16);
          // "#32770" is the window class the system uses for dialogs and message boxes. Hidden
          // ones are passed over, and FALSE ends the search at the first match.
          if (std::wcscmp(name, L"#32770") != 0 || !IsWindowVisible(candidate)) return TRUE;
          *reinterpret_cast<HWND*>(found) = candidate;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&shown));
    if (shown == nullptr) return;
    // Counts the checks made, not the boxes: one box still open at the next tick is counted again.
    ++current_->seen_;
    const WORD command = current_->check_(shown);
    // A check that returns 0 leaves the box open and is asked again at the next tick, about 50 ms
    // later. The command is posted, so this callback returns before the box acts on it.
    if (command != 0) PostMessageW(shown, WM_COMMAND, command, 0);
  }

  // A timer callback gets no pointer of the caller's, so the running inspector is found through
  // this static.
  inline static ModalInspector* current_ = nullptr;
  Check check_;
  UINT_PTR timer_ = 0;
  int seen_ = 0;
};

// Each test gets a real, visible window whose two modal steps are replaced by recorders: the
// chooser returns next_choice and the error box stores what it was told. Tests act through Click,
// Press or a posted message, and Pump stands in for the message loop.
class NativeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    window->SetPictureChooser([this](HWND owner) {
      ++dialogs_shown;
      dialog_owner = owner;
      return next_choice;
    });
    window->SetErrorBox([this](HWND owner, const std::string& caption, const std::string& text) {
      error_boxes.push_back({owner, caption, text});
      // The window must carry on after the box, keys and all.
      EXPECT_TRUE(window->Busy());
    });
    window->Show(SW_SHOWNORMAL);
    // SendInput goes to the foreground window, so Press would type elsewhere without this.
    SetForegroundWindow(window->Handle());
    Pump();
  }

  void TearDown() override {
    // The window goes first, so that Pump finds the pointer null and skips the dialog keys.
    window.reset();
    Pump();  // and the quit message the closed window leaves
  }

  // Handles what is waiting, as the program's message loop does.
  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The quit message is swallowed. All tests share this thread's queue, and one left behind
      // would end the modal loop of a later test.
      if (message.message == WM_QUIT) continue;
      // A message taken as a dialog key, such as Tab, is finished here; dispatching it as well
      // would handle it twice.
      if (window != nullptr && window->HandleDialogKeys(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // A key pressed and released on the keyboard, as the user would.
  void Press(WORD key, bool shift = false) {
    // The events go out as one batch in the order Shift down, key down, key up, Shift up, so Shift
    // is held for the whole press.
    std::vector<INPUT> keys;
    const auto add = [&keys](WORD code, bool up) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = code;
      input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      keys.push_back(input);
    };
    if (shift) add(VK_SHIFT, false);
    add(key, false);
    add(key, true);
    if (shift) add(VK_SHIFT, true);
    ASSERT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
    Pump();
  }

  void Click() {
    // The click is sent, so the button has handled it on return; Pump then deals with whatever it
    // left in the queue.
    SendMessageW(window->ConvertButton(), BM_CLICK, 0, 0);
    Pump();
  }

  std::string StatusText() const { return TextOf(window->StatusBox()); }

  std::unique_ptr<MainWindow> window;
  // Stays set until a test changes it, so repeated presses choose the same file. Empty stands for
  // a cancelled dialog.
  std::optional<std::string> next_choice;
  int dialogs_shown = 0;
  HWND dialog_owner = nullptr;
  std::vector<ShownErrorBox> error_boxes;
  TempDir folder;
};

TEST_F(NativeWindowTest, CaptionIconAndAResizableFrame) {
  EXPECT_EQ(TextOf(window->Handle()), "Mefa-pix");
  EXPECT_NE(GetClassLongPtrW(window->Handle(), GCLP_HICON), 0);
  EXPECT_NE(GetClassLongPtrW(window->Handle(), GCLP_HICONSM), 0);
  const LONG_PTR style = GetWindowLongPtrW(window->Handle(), GWL_STYLE);
  // The result is compared with the part itself, not with zero, because WS_CAPTION is made of two
  // bits and one alone would pass a plain test.
  for (const LONG_PTR part : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_CAPTION}) {
    EXPECT_EQ(style & part, part) << std::hex << part;
  }
  EXPECT_EQ(GetMenu(window->Handle()), nullptr);
  EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), 0);
  EXPECT_TRUE(GetWindowLongPtrW(window->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

TEST_F(NativeWindowTest, ClientAreaAndControlsStandWhereTheLayoutPutsThem) {
  const int text_height = MeasuredTextHeight();
  // Layout numbers are scaled by measured height over 13 and rounded: 297 stays 297 at a height of
  // 13 and becomes 366 at 16.
  const auto scaled = [text_height](int pixels) { return MulDiv(pixels, text_height, 13); };
  RECT client{};
  GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, scaled(297));
  EXPECT_EQ(client.bottom, scaled(162));
  const RECT box = ClientBoundsOf(window->StatusBox());
  EXPECT_EQ(box.left, scaled(4));
  EXPECT_EQ(box.top, scaled(4));
  EXPECT_EQ(box.right - box.left, scaled(289));
  EXPECT_EQ(box.bottom - box.top, scaled(73));
  const RECT button = ClientBoundsOf(window->ConvertButton());
  EXPECT_EQ(button.left, scaled(64));
  EXPECT_EQ(button.top, scaled(83));
  EXPECT_EQ(button.right - button.left, scaled(175));
  EXPECT_EQ(button.bottom - button.top, scaled(47));
  const RECT credit = ClientBoundsOf(window->Credit());
  EXPECT_EQ(credit.left, scaled(1));
  EXPECT_EQ(credit.top, scaled(144));
  EXPECT_GT(credit.right - credit.left, 0);
  EXPECT_FALSE(TextOf(window->Credit()).empty());
  EXPECT_EQ(TextOf(window->Credit()).find('\n'), std::string::npos);
}

TEST_F(NativeWindowTest, CentredInTheWorkArea) {
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  RECT outer{};
  GetWindowRect(window->Handle(), &outer);
  EXPECT_EQ(outer.left, (work.right - work.left - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (work.bottom - work.top - (outer.bottom - outer.top)) / 2);
}

TEST_F(NativeWindowTest, StatusBoxIsAReadOnlyWrappingCreamEditBox) {
  HWND box = window->StatusBox();
  EXPECT_EQ(StatusText(), kInitialText);
  const LONG_PTR style = GetWindowLongPtrW(box, GWL_STYLE);
  for (const LONG_PTR part : {ES_MULTILINE, ES_READONLY, ES_AUTOVSCROLL, WS_TABSTOP}) {
    EXPECT_EQ(style & part, part) << std::hex << part;
  }
  // Wrapped lines, no scroll bars, and Enter types nothing.
  EXPECT_EQ(style & (ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL | ES_WANTRETURN), 0);
  EXPECT_TRUE(GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

  // The colours the box is painted with.
  HDC device = CreateCompatibleDC(nullptr);
  // A read-only edit box asks its parent for colours with this message. The test sends it by hand
  // with a memory device context, then reads back what the window set there and which brush it
  // returned.
  const auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(window->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(device), reinterpret_cast<LPARAM>(box)));
  EXPECT_EQ(GetBkColor(device), RGB(255, 251, 240));
  EXPECT_EQ(GetTextColor(device), GetSysColor(COLOR_WINDOWTEXT));
  LOGBRUSH brush_colour{};
  GetObjectW(brush, sizeof brush_colour, &brush_colour);
  // The brush fills the area around the text, so it has to match the text background or the box
  // would show two shades.
  EXPECT_EQ(brush_colour.lbColor, RGB(255, 251, 240));
  SendMessageW(window->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(device),
               reinterpret_cast<LPARAM>(window->Credit()));
  EXPECT_EQ(GetTextColor(device), GetSysColor(COLOR_INACTIVECAPTIONTEXT));
  DeleteDC(device);
}

TEST_F(NativeWindowTest, StatusBoxOnlyEverGrowsAndKeepsTheLastLineInView) {
  HWND box = window->StatusBox();
  AppendToStatusBox(box, L"word");
  EXPECT_EQ(StatusText(), kInitialText + "word\r\n");
  AppendToStatusBox(box, L"two\r\nlines");
  EXPECT_EQ(StatusText(), kInitialText + "word\r\ntwo\r\nlines\r\n");
  // The box has not scrolled yet: these few lines still fit.
  EXPECT_EQ(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);

  // Far past what the box shows and past an edit control's default limit.
  const std::wstring line(100, L'x');
  for (int i = 0; i < 400; ++i) AppendToStatusBox(box, line + std::to_wstring(i));
  const std::string text = StatusText();
  // The 18 are "word" and "two", "lines" with their breaks, 6 + 12. A long text is 100 letters,
  // its number and CR LF, so 102 plus the digits: 10 numbers have one digit, 90 have two and 300
  // have three.
  EXPECT_EQ(text.size(), kInitialText.size() + 18 + 400 * 102 + 10 * 1 + 90 * 2 + 300 * 3);
  EXPECT_TRUE(text.ends_with(std::string(100, 'x') + "399\r\n"));
  // The index counts wrapped lines. Texts of over 100 letters take several each in this narrow
  // box, so with the end in view the first visible line lies beyond 400.
  EXPECT_GT(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), 400);

  // A box whose text lost its last line break gets one before the next text.
  SetWindowTextW(box, L"no break");
  AppendToStatusBox(box, L"next");
  // Here the break stands before "next" and none is added after it.
  EXPECT_EQ(StatusText(), "no break\r\nnext");
}

TEST_F(NativeWindowTest, FacesOfTheBoxButtonAndCredit) {
  for (HWND control : {window->StatusBox(), window->ConvertButton()}) {
    const LOGFONTW font = FontOf(control);
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    // Negative means the font was asked for by character height, as in MeasuredTextHeight.
    EXPECT_LT(font.lfHeight, 0);
    EXPECT_LT(font.lfWeight, FW_BOLD);
  }
  const LOGFONTW credit = FontOf(window->Credit());
  EXPECT_STREQ(credit.lfFaceName, L"Calibri");
  EXPECT_GE(credit.lfWeight, FW_BOLD);
}

TEST_F(NativeWindowTest, ButtonIsACommandLinkThatIsTheDefaultOnlyWhileFocused) {
  HWND button = window->ConvertButton();
  EXPECT_EQ(TextOf(button), "Load and convert");
  EXPECT_EQ(GetFocus(), button);
  // Reads the style anew at each call, because it changes with the focus. The mask keeps the
  // button type alone, which is a number and not a set of flags.
  const auto kind = [button] { return GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK; };
  EXPECT_EQ(kind(), BS_DEFCOMMANDLINK);
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), window->StatusBox());
  EXPECT_EQ(kind(), BS_COMMANDLINK);
  Press(VK_TAB, /*shift=*/true);
  EXPECT_EQ(GetFocus(), button);
  EXPECT_EQ(kind(), BS_DEFCOMMANDLINK);
}

TEST_F(NativeWindowTest, ClickConvertsTheChosenPictureBesideIt) {
  next_choice = folder.Write("cat.bmp", SolidBmp(16, 16, 24, 0x336699));
  Click();
  EXPECT_EQ(dialogs_shown, 1);
  EXPECT_EQ(dialog_owner, window->Handle());
  EXPECT_TRUE(error_boxes.empty());
  EXPECT_EQ(StatusText(), kInitialText + SuccessLines(folder.File("cat.ico")));
  ASSERT_TRUE(fs::exists(folder.File("cat.ico")));
  // An icon file with one picture starts with a 6-byte header and a 16-byte entry, 22 bytes
  // together; anything beyond that is picture data.
  EXPECT_GT(fs::file_size(folder.File("cat.ico")), 22u);
}

TEST_F(NativeWindowTest, EnterAndSpaceOnTheButtonRunTheCommandEnterInTheBoxDoesNot) {
  next_choice = folder.Write("cat.bmp", SolidBmp(8, 8, 24, 0x336699));
  Press(VK_RETURN);
  EXPECT_EQ(dialogs_shown, 1);
  // The second run meets the cat.ico of the first and must still succeed, so the same two lines
  // appear twice.
  Press(VK_SPACE);
  EXPECT_EQ(dialogs_shown, 2);
  EXPECT_EQ(StatusText(), kInitialText + SuccessLines(folder.File("cat.ico")) + SuccessLines(folder.File("cat.ico")));

  // With the focus in the box the button is no longer the default one, so Enter must not reach it.
  SetFocus(window->StatusBox());
  Press(VK_RETURN);
  Press(VK_SPACE);
  EXPECT_EQ(dialogs_shown, 2);
  EXPECT_EQ(StatusText(), kInitialText + SuccessLines(folder.File("cat.ico")) + SuccessLines(folder.File("cat.ico")));
}

TEST_F(NativeWindowTest, CancelRefusalAndUnknownTypeLines) {
  struct Case {
    const char* name;
    std::optional<std::string> choice;
    std::string added;
  };
  // 257 is one more than the 256 pixels an icon entry can describe, tried once as width and once
  // as height. The last row shows that the extension is matched by case: ".BMP" is an unsupported
  // type.
  const Case cases[] = {
      {"cancelled", std::nullopt, ""},
      {"257 wide", folder.Write("wide.bmp", SolidBmp(257, 1, 24, 0xFFFFFF)), RefusalLine()},
      {"257 high", folder.Write("tall.bmp", SolidBmp(1, 257, 24, 0xFFFFFF)), RefusalLine()},
      {"upper-case extension", folder.Write("PHOTO.BMP", SolidBmp(4, 4, 24, 0)), std::string(kUnsupportedTypeText) + "\r\n"},
  };
  for (const Case& c : cases) {
    // The box keeps the lines of earlier rows, so each row is compared with the text just before
    // it.
    const std::string before = StatusText();
    next_choice = c.choice;
    Click();
    EXPECT_EQ(StatusText(), before + c.added) << c.name;
  }
  EXPECT_TRUE(error_boxes.empty());
  // One dialog per row, the cancelled one included.
  EXPECT_EQ(dialogs_shown, 4);
  for (const char* ico : {"wide.ico", "tall.ico", "PHOTO.ico"}) EXPECT_FALSE(fs::exists(folder.File(ico))) << ico;
}

TEST_F(NativeWindowTest, FailureRaisesTheErrorBoxAndTheWindowCarriesOn) {
  next_choice = folder.Write("broken.bmp", kBrokenBmp);
  Click();
  ASSERT_EQ(error_boxes.size(), 1u);
  EXPECT_EQ(error_boxes[0].owner, window->Handle());
  EXPECT_EQ(error_boxes[0].caption, "Mefa-Pix");
  EXPECT_EQ(error_boxes[0].text, "Bitmap image is not valid.");
  EXPECT_EQ(StatusText(), kInitialText);
  EXPECT_FALSE(fs::exists(folder.File("broken.ico")));
  // The recorder saw the window busy during the box; once the failure is dealt with, that state
  // must be over.
  EXPECT_FALSE(window->Busy());

  // The next press, by key this time, starts afresh.
  next_choice = folder.Write("dog.bmp", SolidBmp(32, 8, 32, 0x102030));
  Press(VK_RETURN);
  EXPECT_EQ(error_boxes.size(), 1u);
  EXPECT_EQ(StatusText(), kInitialText + SuccessLines(folder.File("dog.ico")));
}

TEST_F(NativeWindowTest, MissingFileIsToldInTheSystemsOwnWords) {
  // The path is built but no file is written there.
  next_choice = folder.File("gone.bmp");
  Click();
  ASSERT_EQ(error_boxes.size(), 1u);
  wchar_t reason[256] = {};
  // The reason is fetched from the system at run time, so the expected text fits whatever language
  // it speaks.
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND, 0, reason,
                 256, nullptr);
  // System messages usually end in a full stop and a line break. Both are cut off and one full
  // stop is put back below, so "not found.\r\n" would end as "not found.".
  std::wstring trimmed = reason;
  while (!trimmed.empty() && (trimmed.back() <= L' ' || trimmed.back() == L'.')) trimmed.pop_back();
  ASSERT_FALSE(trimmed.empty());
  EXPECT_EQ(error_boxes[0].text, "Cannot open file \"" + folder.File("gone.bmp") + "\". " + Utf8FromWide(trimmed) + ".");
}

TEST_F(NativeWindowTest, DroppedFilesConvertInOrderPastAFailure) {
  const std::string first = folder.Write("one.bmp", SolidBmp(4, 4, 24, 0x112233));
  const std::string broken = folder.Write("two.bmp", kBrokenBmp);
  const std::string third = folder.Write("three.bmp", SolidBmp(4, 4, 32, 0x445566));

  HGLOBAL drop = test::ShellDropOf({first, broken, third});
  // The message is posted, so nothing is converted until Pump runs.
  PostMessageW(window->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  Pump();

  EXPECT_EQ(dialogs_shown, 0);
  ASSERT_EQ(error_boxes.size(), 1u);
  EXPECT_EQ(error_boxes[0].text, "Bitmap image is not valid.");
  // The middle file leaves no line, and the third is still converted after the error box.
  EXPECT_EQ(StatusText(), kInitialText + SuccessLines(folder.File("one.ico")) + SuccessLines(folder.File("three.ico")));
  EXPECT_FALSE(window->Busy());
}

TEST_F(NativeWindowTest, CommandLinePicturesAreMadeAbsoluteAndConvertedInOrder) {
  const std::string cat = folder.Write("cat.bmp", SolidBmp(4, 4, 24, 0x112233));
  const std::string dog = folder.Write("dog and cat.bmp", SolidBmp(4, 4, 24, 0x112233));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.path().wstring().c_str()));
  // The program's name and the empty argument are dropped, and the quoted name stays whole.
  // Relative names are resolved against the current folder, so this must run before the folder is
  // set back.
  const std::vector<std::string> pictures = PicturesFromCommandLine(L"mefa-pix.exe cat.bmp \"\" \"dog and cat.bmp\"");
  // Set back before the ASSERT, which would otherwise leave the process in the temporary folder on
  // failure.
  SetCurrentDirectoryW(previous);
  ASSERT_EQ(pictures, (std::vector<std::string>{cat, dog}));

  window->QueuePictures(pictures);
  // Queued pictures make the window busy at once; Pump must run before their lines can be read.
  EXPECT_TRUE(window->Busy());
  Pump();
  EXPECT_EQ(StatusText(),
            kInitialText + SuccessLines(folder.File("cat.ico")) + SuccessLines(folder.File("dog and cat.ico")));
}

TEST_F(NativeWindowTest, RealErrorBoxIsOwnedModalWithTheErrorIconAndOneOk) {
  window->SetErrorBox(&ShowErrorMessageBox);
  next_choice = folder.Write("broken.bmp", kBrokenBmp);
  HWND main_window = window->Handle();
  // Runs inside the box's own message loop, while Click below is still waiting for the box to
  // close.
  ModalInspector inspector([main_window](HWND box) -> WORD {
    EXPECT_EQ(GetWindow(box, GW_OWNER), main_window);
    // A modal box disables its owner for as long as it is open.
    EXPECT_FALSE(IsWindowEnabled(main_window));
    EXPECT_EQ(TextOf(box), "Mefa-Pix");
    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), "Bitmap image is not valid.");
    EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
    HICON shown_icon = nullptr;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM icon) -> BOOL {
          if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
          *reinterpret_cast<HICON*>(icon) = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&shown_icon));
    // LoadIconW hands out one shared handle for a system icon, so comparing handles is enough.
    EXPECT_EQ(shown_icon, LoadIconW(nullptr, IDI_ERROR));
    for (const int other : {IDCANCEL, IDYES, IDNO, IDRETRY, IDABORT, IDIGNORE}) {
      const HWND button = GetDlgItem(box, other);
      // A button that exists but is hidden counts as absent.
      EXPECT_TRUE(button == nullptr || !IsWindowVisible(button)) << other;
    }
    return IDOK;
  });
  Click();
  // Exactly one check: the posted OK closed the box before the next tick.
  EXPECT_EQ(inspector.Seen(), 1);
  EXPECT_TRUE(IsWindowEnabled(main_window));
  EXPECT_EQ(StatusText(), kInitialText);
  // Back where it was, ready for the next press.
  EXPECT_EQ(GetFocus(), window->ConvertButton());
  EXPECT_FALSE(window->Busy());
}

TEST_F(NativeWindowTest, RealDialogStartsInTheCurrentFolderAndTakesOnlyAnExistingFile) {
  const std::string cat = folder.Write("cat.bmp", SolidBmp(4, 4, 24, 0xFF0000));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.path().wstring().c_str()));
  window->SetPictureChooser(&ExecuteOpenDialog);

  // Cancelled first: nothing happens.
  {
    // The block ends this inspector, timer included, before the next one registers itself.
    ModalInspector inspector([](HWND) -> WORD { return IDCANCEL; });
    Click();
    EXPECT_GE(inspector.Seen(), 1);
  }
  EXPECT_EQ(StatusText(), kInitialText);

  // Then a name typed in: a missing one is not taken, the picture is, found
  // in the folder the dialog started in.
  {
    int step = 0;
    ModalInspector inspector([&step](HWND dialog) -> WORD {
      HWND name_box = GetFocus();
      // Until the focus is on a control inside the dialog there is nothing to type into; 0 waits
      // for the next tick.
      if (name_box == nullptr || !IsChild(dialog, name_box)) return 0;
      // The first answer names a file that does not exist and must leave the dialog open. Every
      // later step types "cat.bmp", so an extra tick does no more than repeat it.
      SetWindowTextW(name_box, step == 0 ? L"missing.bmp" : L"cat.bmp");
      ++step;
      return IDOK;
    });
    Click();
    // At least two steps prove that the missing name did not close the dialog; more are possible,
    // depending on the ticks.
    EXPECT_GE(step, 2);
  }
  SetCurrentDirectoryW(previous);
  // One success and no more: neither the cancelled dialog nor the missing name left a line.
  EXPECT_EQ(StatusText(), kInitialText + SuccessLines(folder.File("cat.ico")));
  EXPECT_TRUE(error_boxes.empty());
}

}  // namespace
}  // namespace mefa::window
