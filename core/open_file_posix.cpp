#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/failures.h"
#include "core/folder_posix.h"
#include "core/open_file.h"
#include "core/paths.h"

namespace mefa {

OpenedFile OpenFileForReading(const Folder& folder, const std::string& path_utf8, std::uint64_t max_bytes) {
  if (path_utf8.empty()) throw CannotOpenFile(path_utf8, ENOENT);
  if (folder.native().descriptor < 0) throw CannotOpenFile(path_utf8, folder.native().error);
  // A path ending in a separator names its folder, refused below.
  const std::string name = FileNameOf(path_utf8);
  // Non-blocking, so that opening a FIFO or a device cannot wait forever;
  // what it is gets checked on the open file before anything is read.
  const int descriptor = openat(folder.native().descriptor, name.empty() ? "." : PathFromUtf8(name).c_str(),
                                O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) throw CannotOpenFile(path_utf8, errno);
  struct stat status {};
  int failure = 0;
  if (fstat(descriptor, &status) != 0) {
    failure = errno;
  } else if (S_ISDIR(status.st_mode)) {
    failure = EISDIR;
  } else if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > max_bytes) {
    failure = EFBIG;
  }
  if (failure != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    if (failure != 0) throw CannotOpenFile(path_utf8, failure);
    throw CannotOpenFile(path_utf8, kNotRegularFile);
  }
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) {
    const int error = errno;
    close(descriptor);
    throw CannotOpenFile(path_utf8, error);
  }
  return {file, static_cast<std::uint64_t>(status.st_size),
          {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}};
}

void SeekFile(std::FILE* file, std::uint64_t position) { fseeko(file, static_cast<off_t>(position), SEEK_SET); }

}  // namespace mefa
