#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "core/folder_posix.h"
#include "core/paths.h"

namespace mefa {

Folder::Native::~Native() {
  if (descriptor >= 0) close(descriptor);
}

Folder::Folder(const std::string& file_path_utf8) {
  const std::string folder = FolderOf(file_path_utf8);
  const int descriptor = openat(AT_FDCWD, folder.empty() ? "." : PathFromUtf8(folder).c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int error = descriptor < 0 ? errno : 0;
  native_ = std::make_shared<const Native>(descriptor, error);
}

}  // namespace mefa
