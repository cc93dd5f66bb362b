// The open folder on Windows, for the *_windows.cpp files only.
#pragma once

#include <memory>
#include <string>

#include "core/folder.h"

namespace mefa {

// The folder's full path in the "\\?\" form, ending in a backslash. Files
// in it are named by appending their last part, so the folder part of a
// path is resolved once, when the Folder is made.
struct Folder::Native {
  std::wstring path;
  // Where the folder was walked to: handles that keep each folder on the
  // path in its place while they are held (see make_folders_windows.cpp).
  std::shared_ptr<const void> pinned;
};

// The full path of the file `path_utf8` names in `folder`; a last part of
// "", "." or ".." names a folder and is resolved as the whole path.
std::wstring SystemPathIn(const Folder& folder, const std::string& path_utf8);

}  // namespace mefa
