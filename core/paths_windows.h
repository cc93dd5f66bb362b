// Paths at the Windows seam: the program keeps UTF-8 text, the system
// calls take UTF-16. Names Windows allows but UTF-16 does not (an unpaired
// surrogate) travel as their three-byte forms, so every name the system
// hands out opens again as the same file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mefa {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The full path as the system's file calls take it, in the "\\?\" form, so
// that paths longer than 260 characters work too.
std::wstring SystemPath(const std::string& path_utf8);

// Why the system would take the path for something other than a file in a
// folder: a stream ("a.ico:stream") or a device ("CON.png", "nul"); nothing
// for an ordinary path.
std::optional<std::string_view> ReservedNameProblem(const std::string& path_utf8);

// The system's own message for a GetLastError() code, cut like every
// system text.
std::string WindowsErrorText(unsigned long code);

}  // namespace mefa
