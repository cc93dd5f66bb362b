// Writing a whole file so that it either appears complete or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mefa {

// Writes the bytes to a new file in the target's folder and renames it over
// the target. Fails with CreateFailure ("Cannot create file ...") when the
// file cannot be created or the target cannot be replaced, and WriteFailure
// ("Stream write error") when the bytes do not all reach the disk; in both
// cases the temporary file is removed and the target is as it was.
void ReplaceFileContents(const std::string& path_utf8, std::span<const std::uint8_t> bytes);

}  // namespace mefa
