// What a batch job touches, as the file system names it, so that two
// spellings of one file (a link, "..", another case where names fold) give
// the same key.
#pragma once

#include <string>
#include <vector>

namespace mefa {

// A file the job writes: its folder's identity with the name as folded,
// and the identity of the file there now, if any.
std::vector<std::string> WrittenFileKeys(const std::string& path_utf8);

// Every file the job writes whose name starts with `base` (the PNGs taken
// out of one icon).
std::vector<std::string> WrittenFamilyKeys(const std::string& base_utf8);

// A file the job reads: its identity, if it exists.
std::vector<std::string> ReadFileKeys(const std::string& path_utf8);

}  // namespace mefa
