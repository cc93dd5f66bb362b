// The companion's standard output and error: the part of printing that
// differs by platform (console_posix.cpp, console_windows.cpp).
#pragma once

#include <string_view>

namespace mefa {

// Each takes whole lines of UTF-8 text. Status lines already written stay
// ahead of a failure's line.
void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

}  // namespace mefa
