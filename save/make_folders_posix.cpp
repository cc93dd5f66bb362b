#include "save/make_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include <fcntl.h>

#include "core/failures.h"
#include "core/folder_posix.h"
#include "core/paths.h"
#include "save/follow_links_posix.h"

namespace mefa {
namespace {

Folder FolderOfDescriptor(detail::Descriptor descriptor) {
  return Folder(std::make_shared<const Folder::Native>(descriptor.Release(), 0));
}

}  // namespace

Folder MakeNamedFolder(const std::string& path_utf8) {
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
  detail::Descriptor folder(openat(AT_FDCWD, path_utf8.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) throw CannotCreateFile(path_utf8, errno);
  return FolderOfDescriptor(std::move(folder));
}

Folder MakeFoldersBelow(const Folder& base, const std::string& base_utf8, const std::string& relative) {
  const Folder::Native& start = base.native();
  if (start.descriptor < 0) throw CannotCreateFile(base_utf8, start.error);
  detail::Descriptor current = detail::DuplicateFolder(start.descriptor, base_utf8);
  std::string level = base_utf8;
  int hops = 0;
  for (const std::string& name : detail::FolderParts(relative)) {
    level = JoinedPath(level, name);
    // An existing name of any kind, a link included, stays as it is.
    if (mkdirat(current.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) throw CannotCreateFile(level, errno);
    current = detail::EnterFolder(current.Get(), name, level, hops);
  }
  return FolderOfDescriptor(std::move(current));
}

}  // namespace mefa
