// The companion's standard output and error: the part of printing that
// differs by platform (console_posix.cpp, console_windows.cpp). What to do
// when a write fails is decided once, in cli.cpp.
#pragma once

#include <string>
#include <string_view>

namespace mefa {

// What became of one write.
struct ConsoleWrite {
  // Every byte arrived.
  bool complete = true;
  // When not: the system's own words for why, e.g. "No space left on device".
  std::string system_text;
};

// Each takes whole lines of UTF-8 text and writes them at once, unbuffered,
// so that status lines already written stay ahead of a failure's line and a
// failed write is known at the call that made it.
ConsoleWrite WriteStandardOutput(std::string_view text);
ConsoleWrite WriteStandardError(std::string_view text);

}  // namespace mefa
