// Pictures that reach the Windows window without its dialog: named on the
// command line, or dropped on the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>
#include <shellapi.h>

namespace mefa::window {

// The arguments after the program's name (as the system splits a command
// line), empty ones left out, each made absolute as the dialog would give it.
std::vector<std::string> PicturesFromCommandLine(const wchar_t* command_line);

// What the command line asks: --sizes LIST (or --sizes=LIST) chooses the
// icon sizes; every other argument is a picture, as above.
struct WindowStart {
  std::optional<std::string> sizes;
  std::vector<std::string> pictures;
  // A LIST that is none, or --sizes last without one: said in the status
  // box, and nothing is converted.
  std::optional<std::string> usage_error;
};
WindowStart StartFromCommandLine(const wchar_t* command_line);

// The dropped files, in their order. The drop is not released here.
std::vector<std::string> DroppedFiles(HDROP drop);

}  // namespace mefa::window
