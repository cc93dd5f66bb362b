// On a console the text goes out as UTF-16, which shows every name right
// whatever the console's code page; redirected, it stays UTF-8 bytes with
// "\n" line ends, as on every other platform.
#include <cstdio>

#include <windows.h>

#include "cli/console.h"
#include "core/paths_windows.h"

namespace mefa {
namespace {

bool WriteToConsole(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return false;
  const std::wstring wide = WideFromUtf8(text);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    if (!WriteConsoleW(handle, wide.data() + done, piece, &written, nullptr) || written == 0) break;
    done += written;
  }
  return true;
}

void WriteBytes(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

void WriteStandardOutput(std::string_view text) {
  if (!WriteToConsole(STD_OUTPUT_HANDLE, text)) WriteBytes(stdout, text);
}

void WriteStandardError(std::string_view text) {
  std::fflush(stdout);
  if (!WriteToConsole(STD_ERROR_HANDLE, text)) WriteBytes(stderr, text);
}

}  // namespace mefa
