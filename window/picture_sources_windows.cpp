#include "window/picture_sources_windows.h"

#include "convert/icon_set.h"
#include "convert/printable_text.h"
#include "core/paths.h"
#include "core/paths_windows.h"

namespace mefa::window {

std::vector<std::string> PicturesFromCommandLine(const wchar_t* command_line) {
  std::vector<std::string> paths;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return paths;
  for (int i = 1; i < count; ++i) {
    if (arguments[i][0] == L'\0') continue;
    paths.push_back(AbsolutePathText(Utf8FromWide(arguments[i])));
  }
  LocalFree(arguments);
  return paths;
}

WindowStart StartFromCommandLine(const wchar_t* command_line) {
  WindowStart start;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return start;
  for (int i = 1; i < count; ++i) {
    const std::string argument = Utf8FromWide(arguments[i]);
    if (argument.empty()) continue;
    if (argument == "--sizes" || argument.starts_with("--sizes=")) {
      if (argument == "--sizes" && i + 1 == count) {
        start.usage_error = "mefa-pix: --sizes needs a list of sizes";
        break;
      }
      const std::string list = argument == "--sizes" ? Utf8FromWide(arguments[++i]) : argument.substr(8);
      if (!ParseSizeList(list)) {
        start.usage_error =
            "mefa-pix: '" + EscapedPath(list) + "' is not a list of sizes from 16 to 256 nor windows, windows-all, minimal or favicon";
        break;
      }
      start.sizes = list;
      continue;
    }
    start.pictures.push_back(AbsolutePathText(argument));
  }
  LocalFree(arguments);
  if (start.usage_error) start.pictures.clear();
  return start;
}

std::vector<std::string> DroppedFiles(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
    if (!name.empty()) paths.push_back(Utf8FromWide(name));
  }
  return paths;
}

}  // namespace mefa::window
