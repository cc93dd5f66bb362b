// The window program as a user starts it: with a picture named on its
// command line, it converts it and closes with exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Before the system headers, whose macros share its constants' names.
#include "support/bmp_builder.h"

#include <windows.h>

#include "core/paths_windows.h"
#include "window/main_window_windows.h"
#include "support/temp_dir.h"

namespace mefa::window {
namespace {

namespace fs = std::filesystem;
using mefa::test::SolidBmp;
using mefa::test::TempDir;

struct Search {
  DWORD process;
  HWND found;
};

// The program's main window: its own top-level window with a caption.
HWND MainWindowOf(DWORD process) {
  Search search{process, nullptr};
  EnumWindows(
      [](HWND candidate, LPARAM data) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(candidate, &owner);
        if (owner != wanted->process || GetWindowTextLengthW(candidate) == 0 || !IsWindowVisible(candidate)) {
          return TRUE;
        }
        wanted->found = candidate;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Sent, not read: the system reads the text of another program's control
// only through the control itself.
std::string TextOf(HWND window) {
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return Utf8FromWide(text);
}

TEST(ProgramTest, ConvertsThePictureNamedOnItsCommandLineAndExitsZeroWhenClosed) {
  TempDir folder;
  const std::string picture = folder.Write("named on start.bmp", SolidBmp(24, 24, 24, 0x336699));
  const std::string icon = folder.File("named on start.ico");
  std::wstring program = fs::path(MEFA_PIX_PROGRAM).make_preferred().wstring();
  std::wstring command_line = L"\"" + program + L"\" \"" + WideFromUtf8(picture) + L"\"";

  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                             &process))
      << GetLastError();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  HWND window = nullptr;
  std::string status;
  const std::string success = "The file is saved in: " + icon;
  while (std::chrono::steady_clock::now() < deadline) {
    if (window == nullptr) window = MainWindowOf(process.dwProcessId);
    if (HWND box = window != nullptr ? GetDlgItem(window, MainWindow::kStatusBoxId) : nullptr) {
      status = TextOf(box);
      if (status.find(success) != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(window, nullptr) << "no window";
  EXPECT_EQ(TextOf(window), "Mefa-pix");
  EXPECT_NE(status.find(success), std::string::npos) << status;
  EXPECT_TRUE(fs::exists(icon));

  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD exit_code = 1;
  GetExitCodeProcess(process.hProcess, &exit_code);
  EXPECT_EQ(exit_code, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// The program as Explorer and the shell see it: its icon holds every size
// they ask for, each with alpha, and its manifest asks to be drawn sharp
// on every monitor.
TEST(ProgramTest, CarriesAFullIconSetAndDeclaresPerMonitorDpiAwareness) {
  const std::wstring program = fs::path(MEFA_PIX_PROGRAM).make_preferred().wstring();
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << GetLastError();

  HRSRC group = FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  ASSERT_NE(directory, nullptr);
  // The group's header (reserved, type, count), then 14 bytes an image.
  const int count = directory[4] | directory[5] << 8;
  std::vector<int> sides;
  for (int i = 0; i < count; ++i) {
    const BYTE* entry = directory + 6 + 14 * i;
    sides.push_back(entry[0] == 0 ? 256 : entry[0]);
    EXPECT_EQ(entry[6] | entry[7] << 8, 32) << "bits of the " << sides.back() << " image";
  }
  std::sort(sides.begin(), sides.end());
  EXPECT_EQ(sides, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 96, 256}));

  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                         SizeofResource(module, manifest));
  EXPECT_NE(text.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2"),
            std::string::npos);
  EXPECT_NE(text.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"),
            std::string::npos);
  // Windows 10 and 11.
  EXPECT_NE(text.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
  FreeLibrary(module);
}

}  // namespace
}  // namespace mefa::window
