// On a console the text goes out as UTF-16, which shows every name right
// whatever the console's code page; redirected, it stays UTF-8 bytes with
// "\n" line ends, as on every other platform.
#include <algorithm>

#include <windows.h>

#include "cli/console.h"
#include "core/paths_windows.h"

namespace mefa {
namespace {

ConsoleWrite Failed() { return {false, WindowsErrorText(GetLastError())}; }

ConsoleWrite WriteToConsole(HANDLE console, std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    if (!WriteConsoleW(console, wide.data() + done, piece, &written, nullptr) || written == 0) return Failed();
    done += written;
  }
  return {};
}

ConsoleWrite WriteBytes(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    if (!WriteFile(file, text.data(), piece, &written, nullptr) || written == 0) return Failed();
    text.remove_prefix(written);
  }
  return {};
}

ConsoleWrite Write(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  // No stream at all (a program started without one): nothing to lose.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) ? WriteToConsole(handle, text) : WriteBytes(handle, text);
}

}  // namespace

ConsoleWrite WriteStandardOutput(std::string_view text) { return Write(STD_OUTPUT_HANDLE, text); }

ConsoleWrite WriteStandardError(std::string_view text) { return Write(STD_ERROR_HANDLE, text); }

}  // namespace mefa
