// Names and messages as the user is shown them, one function for every
// front end (the companion, the Qt window, a native window), so that a
// name never breaks a line nor passes for another name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mefa {

// A path as it is printed: control characters (C0, DEL, C1), the line and
// paragraph separators (U+2028, U+2029), the bidirectional and invisible
// format characters (U+200B to U+200F, U+202A to U+202E, U+2066 to U+2069,
// U+FEFF) and bytes that are not UTF-8 become
// escapes: \n, \r, \t, or \xHH for each byte (a character as its UTF-8
// bytes, e.g. U+202E as \xe2\x80\xae). On POSIX a backslash becomes \\,
// so any name reads back unambiguously.
std::string EscapedPath(std::string_view path);

// A message about a file: each of the paths inside it escaped as above, the
// message's own CR LF given as line_break, any other control character
// escaped. Nothing is added at the end.
std::string PrintableMessage(std::string_view text, const std::vector<std::string>& paths,
                             std::string_view line_break);

// What EscapedPath does, in the words of both programs' help, which each
// lead into it with a line of their own ("Paths are printed with control
// characters and bytes that are not UTF-8").
inline constexpr std::string_view kEscapedPathsHelp =
    "escaped (\\n, \\t, \\xHH; a backslash as \\\\), so each message stays on its line.\n"
    "Bidirectional and invisible characters (U+200B to U+200F, U+202A to U+202E,\n"
    "U+2066 to U+2069, U+FEFF) and the line and paragraph separators (U+2028,\n"
    "U+2029) are escaped too, as their UTF-8 bytes (U+202E is \\xe2\\x80\\xae), so\n"
    "no name can pass for another.\n";

// The paths a conversion's messages can name: the picture's and its icon's.
std::vector<std::string> PathsInMessagesAbout(const std::string& picture_path);

}  // namespace mefa
