// mefa-pix-convert: the conversion command for scripts and batches.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_picture.h"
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

}  // namespace mefa
