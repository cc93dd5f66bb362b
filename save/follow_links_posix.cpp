#include "save/follow_links_posix.h"

#include <cerrno>

#include <fcntl.h>

#include "core/failures.h"
#include "save/replace_file.h"

namespace mefa::detail {

namespace fs = std::filesystem;

Descriptor DuplicateFolder(int folder, const std::string& path_utf8) {
  Descriptor copy(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (copy.Get() < 0) throw CannotCreateFile(path_utf8, errno);
  return copy;
}

std::string ReadLinkAt(int folder, const std::string& name, const std::string& path_utf8) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = readlinkat(folder, name.c_str(), text.data(), text.size());
    if (length < 0) throw CannotCreateFile(path_utf8, errno);
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// The files go to names the user did not type, so a link there is the
// user's own choice only when the user made it. Anyone else's link is
// refused wherever it sits: the owner of a folder could otherwise aim the
// files at the user's own, and at any file when the user is the
// administrator.
void RefuseForeignLink(const struct stat& link, const std::string& path_utf8) {
  if (link.st_uid != geteuid()) throw CannotCreateFile(path_utf8, kForeignLinkNotFollowed);
}

Descriptor EnterFolder(int folder, const std::string& name, const std::string& path_utf8, int& hops) {
  if (name.empty() || name == ".") return DuplicateFolder(folder, path_utf8);
  struct stat status {};
  if (name != ".." && fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) throw CannotCreateFile(path_utf8, kLinkLeadsNowhere);
    throw CannotCreateFile(path_utf8, errno);
  }
  if (name != ".." && S_ISLNK(status.st_mode)) {
    if (++hops > kMaxLinkHops) throw CannotCreateFile(path_utf8, ELOOP);
    RefuseForeignLink(status, path_utf8);
    return WalkFolder(folder, fs::path(ReadLinkAt(folder, name, path_utf8)), path_utf8, hops);
  }
  // O_PATH needs no read permission; O_NOFOLLOW: a link put there since the
  // check is not a folder.
  Descriptor next(openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (next.Get() < 0) throw CannotCreateFile(path_utf8, errno);
  return next;
}

Descriptor WalkFolder(int base, const fs::path& folder, const std::string& path_utf8, int& hops) {
  Descriptor current(folder.is_absolute() ? openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                          : fcntl(base, F_DUPFD_CLOEXEC, 0));
  if (current.Get() < 0) throw CannotCreateFile(path_utf8, errno);
  for (const fs::path& part : folder.relative_path()) {
    current = EnterFolder(current.Get(), part.native(), path_utf8, hops);
  }
  return current;
}

}  // namespace mefa::detail
