/*
 * Walks the path from its top, creating each level or accepting the folder already there, and
 * stops with an exception at the first level that fails.
 */
#include "save/make_folders.h"

#include <windows.h>

#include "core/failures.h"
#include "core/paths_windows.h"

namespace mefa {

void MakeFolders(const std::string& path_utf8) {
  // Each level from the top, so that the first one missing is made first.
  for (std::size_t end = path_utf8.find_first_of("/\\", 1);; end = path_utf8.find_first_of("/\\", end + 1)) {
    const std::string level = path_utf8.substr(0, end);
    // "C:\a\b" yields the levels "C:", "C:\a" and "C:\a\b"; the bare drive is nothing to create.
    const bool drive = level.size() == 2 && level[1] == ':';
    if (!level.empty() && !drive && level.back() != '/' && level.back() != '\\') {
      const std::wstring wide = SystemPath(level);
      if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw CannotCreateFile(level, WindowsErrorText(GetLastError()));
      }
      // ERROR_ALREADY_EXISTS is also reported for a plain file, so only the attributes show
      // whether the level is a folder.
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) throw CannotCreateFile(level, WindowsErrorText(GetLastError()));
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw CannotCreateFile(level, WindowsErrorText(ERROR_DIRECTORY));
      }
    }
    if (end == std::string::npos) break;
  }
}

}  // namespace mefa
