#include "save/make_folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/failures.h"

namespace mefa {

void MakeFolders(const std::string& path_utf8) {
  // Each level from the top, so that the first one missing is made first.
  for (std::size_t end = path_utf8.find('/', 1);; end = path_utf8.find('/', end + 1)) {
    const std::string level = path_utf8.substr(0, end);
    if (!level.empty() && level.back() != '/') {
      if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) throw CannotCreateFile(level, errno);
      struct stat status {};
      if (stat(level.c_str(), &status) != 0) throw CannotCreateFile(level, errno);
      if (!S_ISDIR(status.st_mode)) throw CannotCreateFile(level, ENOTDIR);
    }
    if (end == std::string::npos) break;
  }
}

}  // namespace mefa
