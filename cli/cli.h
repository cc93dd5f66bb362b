// mefa-pix-convert: the conversion command for scripts and batches.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_picture.h"
#include "cli/console.h"
#include "convert/printable_text.h"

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

// Writes text to one of the console's streams and says whether it arrived.
using ConsoleWriter = std::function<ConsoleWrite(std::string_view text)>;

// The companion as a program runs it: RunConvertCli with its text on the
// console. A failed write to either stream stops output to that stream and
// ends the run with one more line on standard error,
// "mefa-pix-convert: write error: " and the system's words, and exit status
// 1 where it would have been 0.
int RunConvertCliOnConsole(const std::vector<std::string>& arguments,
                           const ConsoleWriter& write_out = WriteStandardOutput,
                           const ConsoleWriter& write_err = WriteStandardError,
                           const Converter& convert = ConvertPicture);

}  // namespace mefa
