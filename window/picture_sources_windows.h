// Pictures that reach the Windows window without its dialog: named on the
// command line, or dropped on the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <windows.h>
#include <shellapi.h>

namespace mefa::window {

// The arguments after the program's name (as the system splits a command
// line), empty ones left out, each made absolute as the dialog would give it.
std::vector<std::string> PicturesFromCommandLine(const wchar_t* command_line);

// The dropped files, in their order. The drop is not released here.
std::vector<std::string> DroppedFiles(HDROP drop);

}  // namespace mefa::window
