// mefa-pix-convert: the conversion command for scripts and batches.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_picture.h"

namespace mefa {

inline constexpr int kExitAllConverted = 0;
inline constexpr int kExitSomeNotConverted = 1;
inline constexpr int kExitUsage = 2;

// Where the companion's text goes: whole lines, each ending in "\n".
using TextOut = std::function<void(std::string_view text)>;

// The conversion run on each file; tests may stand in for it.
using Converter = std::function<ConversionResult(const std::string& path, const StatusSink& append_status)>;

// Runs the companion over its arguments (program name excluded). Status
// lines go to out, failures to err.
int RunConvertCli(const std::vector<std::string>& arguments, const TextOut& out, const TextOut& err,
                  const Converter& convert = ConvertPicture);

// A path as the companion prints it: control characters and bytes that
// are not UTF-8 become escapes (\n, \t, \xHH ...), and on POSIX a
// backslash becomes \\, so that any name keeps to one line and reads back
// unambiguously.
std::string EscapedPath(std::string_view path);

}  // namespace mefa
