// Icon sets from the native window: the "Icon sizes:" list and its
// keyboard, sets through the dialog and the command line, the preview
// cells read back from the written file, and one size replaced by hand
// through a cell's context menu and by a drop on it.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "convert/replace_entry.h"
#include "core/paths_windows.h"
#include "icon/ico_listing.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "window/main_window_windows.h"
#include "window/picture_sources_windows.h"
#include "window/preview.h"
#include "shell_drop.h"

namespace mefa::window {
namespace {

using Bytes = std::vector<std::uint8_t>;
using mefa::test::EntrySides;
using mefa::test::StoredEntries;
using mefa::test::TempDir;

const std::vector<int> kWindowsSizes{16, 20, 24, 32, 40, 48, 64, 96, 256};

std::string TextOf(HWND control) {
  const auto length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return Utf8FromWide(text);
}

void SendKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
  std::vector<INPUT> inputs;
  for (const auto& [code, up] : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

class NativeSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    window->SetPictureChooser([this](HWND) {
      ++dialogs_shown;
      return next_choice;
    });
    window->SetErrorBox([this](HWND, const std::string&, const std::string& text) { error_boxes.push_back(text); });
    window->Show(SW_SHOWNORMAL);
    SetForegroundWindow(window->Handle());
    Pump();
  }

  void TearDown() override {
    window.reset();
    Pump();
  }

  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      if (window != nullptr && window->HandleDialogKeys(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // "Windows: 16 to 256" chosen as a user would: Alt+S, then Down.
  void ChooseWindowsSet() {
    SendKeys({{VK_MENU, false}, {'S', false}, {'S', true}, {VK_MENU, true}});
    Pump();
    ASSERT_EQ(GetFocus(), window->SizesBox());
    SendKeys({{VK_DOWN, false}, {VK_DOWN, true}});
    Pump();
    ASSERT_EQ(SendMessageW(window->SizesBox(), CB_GETCURSEL, 0, 0), 1);
  }

  void ConvertThroughTheDialog() {
    ChooseWindowsSet();
    picture = folder.Write("logo.png", mefa::test::PatternRgbaPng(1024, 1024));
    icon = folder.File("logo.ico");
    next_choice = picture;
    SendMessageW(window->ConvertButton(), BM_CLICK, 0, 0);
    Pump();
    ASSERT_TRUE(error_boxes.empty()) << error_boxes[0];
  }

  HWND Cell(int size) const {
    for (std::size_t i = 0; i < window->Cells().size(); ++i) {
      if (window->CellViews()[i].size == size) return window->Cells()[i];
    }
    return nullptr;
  }

  // Every cell shows what the file now holds, over the chosen background.
  void ExpectCellsShowTheFile() {
    const std::map<int, Picture> entries = mefa::test::IconEntries(mefa::test::ReadFileBytes(icon));
    ASSERT_EQ(window->CellViews().size(), entries.size());
    const auto background = static_cast<PreviewBackground>(SendMessageW(window->BackgroundBox(), CB_GETCURSEL, 0, 0));
    for (const CellView& view : window->CellViews()) {
      const Picture expected = ShownPixels(entries.at(view.size), ShownReduction(view.size), background);
      ASSERT_EQ(view.shown.Width(), expected.Width());
      EXPECT_TRUE(std::equal(view.shown.Bytes().begin(), view.shown.Bytes().end(), expected.Bytes().begin())) << view.size;
    }
  }

  std::unique_ptr<MainWindow> window;
  std::optional<std::string> next_choice;
  int dialogs_shown = 0;
  std::vector<std::string> error_boxes;
  TempDir folder;
  std::string picture;
  std::string icon;
};

TEST_F(NativeSetsTest, TheSizesListItsLabelAndTheTabCycleAsItWas) {
  EXPECT_EQ(TextOf(window->SizesLabel()), "Icon &sizes:");
  std::vector<std::string> items;
  for (int i = 0; i < SendMessageW(window->SizesBox(), CB_GETCOUNT, 0, 0); ++i) {
    wchar_t text[64] = {};
    SendMessageW(window->SizesBox(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(Utf8FromWide(text));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"One image at the picture's size", "Windows: 16 to 256",
                                             "Windows, every scale: 16 to 256", "Minimal: 16 to 256",
                                             "Favicon: 16, 32, 48"}));
  EXPECT_EQ(SendMessageW(window->SizesBox(), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(GetWindowLongPtrW(window->SizesBox(), GWL_STYLE) & WS_TABSTOP, 0);
  // The label sits just before the list, so a screen reader names the list by it.
  EXPECT_EQ(GetWindow(window->SizesLabel(), GW_HWNDNEXT), window->SizesBox());
  EXPECT_TRUE(window->Cells().empty());
}

TEST_F(NativeSetsTest, ASetThroughTheDialogAndThePreviewReadFromTheFile) {
  RECT before{};
  GetClientRect(window->Handle(), &before);
  ConvertThroughTheDialog();
  EXPECT_EQ(EntrySides(mefa::test::ReadFileBytes(icon)), kWindowsSizes);
  ASSERT_EQ(window->Cells().size(), kWindowsSizes.size());
  for (std::size_t i = 0; i < kWindowsSizes.size(); ++i) {
    EXPECT_EQ(window->CellViews()[i].size, kWindowsSizes[i]);
    EXPECT_EQ(TextOf(window->Cells()[i]), CellAccessibleName(kWindowsSizes[i], false));
  }
  ExpectCellsShowTheFile();
  RECT after{};
  GetClientRect(window->Handle(), &after);
  EXPECT_EQ(after.right, before.right);
  EXPECT_GT(after.bottom, before.bottom);
  SendMessageW(window->BackgroundBox(), CB_SETCURSEL, 2, 0);
  SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(MainWindow::kBackgroundBoxId, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(window->BackgroundBox()));
  ExpectCellsShowTheFile();
}

TEST_F(NativeSetsTest, SizesFromTheCommandLine) {
  const WindowStart preset = StartFromCommandLine(L"mefa-pix.exe --sizes favicon a.png --sizes=16,32 b.png");
  EXPECT_EQ(preset.sizes, "16,32");
  EXPECT_EQ(preset.pictures.size(), 2u);
  EXPECT_FALSE(preset.usage_error);
  const WindowStart wrong = StartFromCommandLine(L"mefa-pix.exe --sizes 15 a.png");
  EXPECT_EQ(wrong.usage_error, "mefa-pix: '15' is not a list of sizes from 16 to 256 nor windows, windows-all, minimal or favicon");
  EXPECT_TRUE(wrong.pictures.empty());
  // Sizes no .ico holds, in the companion's words.
  for (const auto& [line, problem] : {std::pair{L"mefa-pix.exe --sizes 300 a.png", "sizes above 256 (300)"},
                                      std::pair{L"mefa-pix.exe --sizes=512,1024 a.png", "sizes above 256 (512, 1024)"},
                                      std::pair{L"mefa-pix.exe --sizes mac a.png", "sizes above 256 (512, 1024)"}}) {
    const WindowStart icns_only = StartFromCommandLine(line);
    EXPECT_EQ(icns_only.usage_error,
              "mefa-pix: " + std::string(problem) + " are for .icns files only; an .ico file holds at most 256");
    EXPECT_TRUE(icns_only.pictures.empty());
  }
  EXPECT_FALSE(window->ChooseSizes("300"));
  EXPECT_EQ(SendMessageW(window->SizesBox(), CB_GETCOUNT, 0, 0), 5);

  const std::string small = folder.Write("small.png", mefa::test::PatternRgbaPng(64, 64));
  ASSERT_TRUE(window->ChooseSizes("favicon"));
  EXPECT_EQ(SendMessageW(window->SizesBox(), CB_GETCURSEL, 0, 0), 4);
  window->QueuePictures({small});
  Pump();
  icon = folder.File("small.ico");
  EXPECT_EQ(EntrySides(mefa::test::ReadFileBytes(icon)), (std::vector<int>{16, 32, 48}));
  ExpectCellsShowTheFile();
}

TEST_F(NativeSetsTest, ACellsContextMenuAndADropPutHandDrawnPicturesIn) {
  ConvertThroughTheDialog();
  const Bytes before = mefa::test::ReadFileBytes(icon);
  const std::string hand16 = folder.Write("hand16.png", mefa::test::PatternRgbaPng(16, 16));
  next_choice = hand16;
  SetFocus(Cell(16));
  // The menu's first item, chosen with the keyboard while it is open.
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    SendKeys({{VK_DOWN, false}, {VK_DOWN, true}, {VK_RETURN, false}, {VK_RETURN, true}});
  });
  SendMessageW(Cell(16), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Cell(16)), -1);
  KillTimer(nullptr, timer);
  Pump();
  EXPECT_EQ(dialogs_shown, 2);
  ASSERT_TRUE(error_boxes.empty()) << error_boxes[0];
  EXPECT_EQ(TextOf(Cell(16)), "16 by 16 pixels, replaced by hand");

  const std::string hand32 = folder.Write("hand32.png", mefa::test::PatternRgbaPng(32, 32));
  PostMessageW(Cell(32), WM_DROPFILES, reinterpret_cast<WPARAM>(test::ShellDropOf({hand32})), 0);
  Pump();
  ASSERT_TRUE(error_boxes.empty()) << error_boxes[0];
  EXPECT_EQ(TextOf(Cell(32)), "32 by 32 pixels, replaced by hand");

  std::map<std::int64_t, Bytes> old_entries = StoredEntries(before);
  std::map<std::int64_t, Bytes> new_entries = StoredEntries(mefa::test::ReadFileBytes(icon));
  for (const int size : kWindowsSizes) {
    if (size == 16 || size == 32) {
      EXPECT_NE(new_entries[size], old_entries[size]) << size;
    } else {
      EXPECT_EQ(new_entries[size], old_entries[size]) << size;
    }
  }
  ExpectCellsShowTheFile();
}

// The cell windows on the band, as the system lists them.
std::vector<HWND> CellWindowsOf(HWND window, HWND any_cell) {
  struct Search {
    wchar_t cell_class[64];
    std::vector<HWND> found;
  } search{};
  GetClassNameW(any_cell, search.cell_class, 64);
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(data);
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (std::wcscmp(name, wanted->cell_class) == 0) wanted->found.push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The band follows each icon with fewer, then more cells (its windows kept
// where they can be): no cell left over, each named for its new size,
// the band's list before the cells in the Tab order.
TEST_F(NativeSetsTest, TheCellsFollowEachIconAsItsSizesChange) {
  ConvertThroughTheDialog();
  const std::string small = folder.Write("small.png", mefa::test::PatternRgbaPng(64, 64));
  const struct {
    const char* sizes;
    std::string picture;
    std::string icon;
    std::vector<int> sides;
  } steps[] = {
      {"favicon", small, folder.File("small.ico"), {16, 32, 48}},
      {"windows", picture, icon, kWindowsSizes},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(window->ChooseSizes(step.sizes));
    window->QueuePictures({step.picture});
    Pump();
    ASSERT_TRUE(error_boxes.empty()) << error_boxes[0];
    icon = step.icon;
    ASSERT_EQ(window->Cells().size(), step.sides.size()) << step.sizes;
    EXPECT_EQ(CellWindowsOf(window->Handle(), window->Cells()[0]), window->Cells()) << step.sizes;
    for (std::size_t i = 0; i < step.sides.size(); ++i) {
      EXPECT_EQ(window->CellViews()[i].size, step.sides[i]);
      EXPECT_EQ(TextOf(window->Cells()[i]), CellAccessibleName(step.sides[i], false));
    }
    EXPECT_EQ(GetNextDlgTabItem(window->Handle(), window->BackgroundBox(), FALSE), window->Cells()[0]) << step.sizes;
    ExpectCellsShowTheFile();
  }
}

// The height of "0" in Tahoma at a number of pixels per inch: the layout's
// unit, drawn for 13 at 96.
int TextHeightAt(int dpi) {
  HDC screen = GetDC(nullptr);
  HFONT font = CreateFontW(-MulDiv(11, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                           L"Tahoma");
  HGDIOBJ previous = SelectObject(screen, font);
  SIZE extent{};
  GetTextExtentPoint32W(screen, L"0", 1, &extent);
  SelectObject(screen, previous);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return extent.cy;
}

TEST_F(NativeSetsTest, AChangeOfScaleLaysTheWindowAndTheBandOutAgain) {
  ConvertThroughTheDialog();
  RECT suggested{};
  GetWindowRect(window->Handle(), &suggested);
  SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  Pump();
  const int text_height = TextHeightAt(192);
  const auto scaled = [text_height](int pixels) { return MulDiv(pixels, text_height, 13); };
  RECT client{};
  GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, scaled(297));
  RECT button{};
  GetWindowRect(window->ConvertButton(), &button);
  MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&button), 2);
  EXPECT_EQ(button.left, scaled(64));
  EXPECT_EQ(button.top, scaled(83));
  EXPECT_EQ(button.right - button.left, scaled(175));
  // The band again, below the controls at the new scale, every cell inside.
  ASSERT_EQ(window->Cells().size(), kWindowsSizes.size());
  for (HWND cell : window->Cells()) {
    RECT bounds{};
    GetWindowRect(cell, &bounds);
    MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&bounds), 2);
    EXPECT_GE(bounds.top, scaled(162));
    EXPECT_LE(bounds.right, client.right);
    EXPECT_LE(bounds.bottom, client.bottom);
  }
  // The band's list made again stays before the cells in the Tab order.
  EXPECT_EQ(GetNextDlgTabItem(window->Handle(), window->BackgroundBox(), FALSE), window->Cells()[0]);
  ExpectCellsShowTheFile();
}

}  // namespace
}  // namespace mefa::window
