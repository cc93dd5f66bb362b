// mefa-pix-convert: the conversion command for scripts and batches.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/convert_picture.h"

namespace mefa {

inline constexpr int kExitAllConverted = 0;
inline constexpr int kExitSomeNotConverted = 1;
inline constexpr int kExitUsage = 2;

// The conversion run on each file; tests may stand in for it.
using Converter = std::function<ConversionResult(const std::string& path, const StatusSink& append_status)>;

// Runs the companion over its arguments (program name excluded). Status
// lines go to out, failures to err.
int RunConvertCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  const Converter& convert = ConvertPicture);

}  // namespace mefa
