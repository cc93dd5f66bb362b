// The folders a set of files goes into, made when missing.
#pragma once

#include <string>

namespace mefa {

// Makes the folder `path_utf8` names and every missing folder above it,
// each with the permissions any new folder gets. A folder already there is
// kept as it is; something else by that name fails with CreateFailure
// ("Cannot create file ...") and the system's reason, as does a folder
// that cannot be made.
void MakeFolders(const std::string& path_utf8);

}  // namespace mefa
