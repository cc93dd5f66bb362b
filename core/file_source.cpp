#include "core/file_source.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

#include "core/failures.h"
#include "core/paths.h"

namespace mefa {
namespace {

constexpr std::string_view kNotRegularFile = "Not a regular file";

#ifdef _WIN32
int OpenForReading(const std::string& path_utf8) {
  int descriptor = -1;
  // Others may read meanwhile, but not write.
  if (_wsopen_s(&descriptor, PathFromUtf8(path_utf8).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0) != 0) {
    return -1;
  }
  return descriptor;
}
using FileStatus = struct _stat64;
int StatusOf(int descriptor, FileStatus& status) { return _fstat64(descriptor, &status); }
bool IsRegular(const FileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
bool IsFolder(const FileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFDIR; }
void CloseDescriptor(int descriptor) { _close(descriptor); }
std::FILE* StreamFor(int descriptor) { return _fdopen(descriptor, "rb"); }
#else
int OpenForReading(const std::string& path_utf8) {
  // Non-blocking, so that opening a FIFO or a device cannot wait forever;
  // what it is gets checked on the open file before anything is read.
  return open(PathFromUtf8(path_utf8).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
using FileStatus = struct stat;
int StatusOf(int descriptor, FileStatus& status) { return fstat(descriptor, &status); }
bool IsRegular(const FileStatus& status) { return S_ISREG(status.st_mode); }
bool IsFolder(const FileStatus& status) { return S_ISDIR(status.st_mode); }
void CloseDescriptor(int descriptor) { close(descriptor); }
std::FILE* StreamFor(int descriptor) { return fdopen(descriptor, "rb"); }
#endif

}  // namespace

FileSource::FileSource(const std::string& path_utf8) {
  errno = 0;
  const int descriptor = OpenForReading(path_utf8);
  if (descriptor < 0) throw CannotOpenFile(path_utf8, errno != 0 ? errno : ENOENT);
  FileStatus status{};
  int failure = 0;
  if (StatusOf(descriptor, status) != 0) {
    failure = errno != 0 ? errno : EIO;
  } else if (IsFolder(status)) {
    failure = EISDIR;
  } else if (IsRegular(status) && static_cast<std::uint64_t>(status.st_size) > kMaxPictureFileBytes) {
    failure = EFBIG;
  }
  if (failure != 0 || !IsRegular(status)) {
    CloseDescriptor(descriptor);
    if (failure != 0) throw CannotOpenFile(path_utf8, failure);
    throw CannotOpenFile(path_utf8, kNotRegularFile);
  }
  file_ = StreamFor(descriptor);
  if (file_ == nullptr) {
    const int error = errno != 0 ? errno : ENOMEM;
    CloseDescriptor(descriptor);
    throw CannotOpenFile(path_utf8, error);
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
}

FileSource::~FileSource() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileSource::Seek(std::uint64_t position) {
  position_ = std::min(position, size_);
#ifdef _WIN32
  _fseeki64(file_, static_cast<long long>(position_), SEEK_SET);
#else
  fseeko(file_, static_cast<off_t>(position_), SEEK_SET);
#endif
}

std::size_t FileSource::Read(std::span<std::uint8_t> into) {
  // Never past the size the file had when opened, however it grows.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - position_));
  if (wanted == 0) return 0;
  const std::size_t count = std::fread(into.data(), 1, wanted, file_);
  position_ += count;
  return count;
}

}  // namespace mefa
