// What --version says: the version, and what this machine lacks that the
// conversions would use.
#pragma once

#include <string>
#include <string_view>

namespace mefa {

// "<program> <version>" and its line, then any notes, each on its own line.
std::string VersionText(std::string_view program_name);

}  // namespace mefa
