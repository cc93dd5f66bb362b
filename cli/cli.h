// mefa-pix-convert: the conversion command for scripts and batches.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace mefa {

inline constexpr int kExitAllConverted = 0;
inline constexpr int kExitSomeNotConverted = 1;
inline constexpr int kExitUsage = 2;

// Runs the companion over its arguments (program name excluded). Status
// lines go to out, failures to err.
int RunConvertCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace mefa
