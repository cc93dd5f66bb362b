#include "icon/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/paths.h"
#include "icon/replace_file_seam.h"
#include "core/failures.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using detail::Durability;

constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;


// A short name of fixed length, so that a name near the length limit can
// still be saved.
std::string TempName() {
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t value = generator();
  std::string name = ".mefa-";
  for (int i = 0; i < 12; ++i, value >>= 4) name.push_back(kDigits[value & 15]);
  return name + ".tmp";
}

#ifndef _WIN32

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The file to replace, named relative to its open folder: the kernel, not
// string handling, decides what each folder name means, with its own link
// protections, and the folder cannot change under the save.
struct Destination {
  Descriptor folder;
  std::string name;
  bool exists = false;
  struct stat status {};
};

using FileMode = mode_t;

bool NamesAFolder(const std::string& name) { return name.empty() || name == "." || name == ".."; }

// Opens the folder part of `path` relative to `base`; `name` gets the rest.
Descriptor OpenFolderOf(int base, const fs::path& path, std::string& name) {
  name = path.filename().native();
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return Descriptor(openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

// The kernel's rule for links in sticky folders others may write
// (fs.protected_symlinks), applied here too since that setting may be off:
// such a link is followed only when the user or the folder's owner owns it.
void RefuseForeignLink(int folder, const struct stat& link, const std::string& path_utf8) {
  if (link.st_uid == geteuid()) return;
  struct stat folder_status {};
  if (fstat(folder, &folder_status) != 0) throw CannotCreateFile(path_utf8, errno);
  const bool shared = (folder_status.st_mode & S_ISVTX) != 0 && (folder_status.st_mode & S_IWOTH) != 0;
  if (shared && link.st_uid != folder_status.st_uid) throw CannotCreateFile(path_utf8, kForeignLinkNotFollowed);
}

// Follows links one at a time so that each is checked in the folder it sits
// in; the folder part of each link's text is resolved by the kernel,
// relative to that folder.
Destination LocateDestination(const std::string& path_utf8) {
  Destination destination;
  destination.folder = OpenFolderOf(AT_FDCWD, PathFromUtf8(path_utf8), destination.name);
  if (destination.folder.Get() < 0) throw CannotCreateFile(path_utf8, errno);
  for (int hop = 0;; ++hop) {
    if (NamesAFolder(destination.name)) throw CannotCreateFile(path_utf8, EISDIR);
    struct stat status {};
    if (fstatat(destination.folder.Get(), destination.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error != ENOENT) throw CannotCreateFile(path_utf8, error);
      // A link never creates the file it names.
      if (hop > 0) throw CannotCreateFile(path_utf8, kLinkLeadsNowhere);
      return destination;
    }
    if (!S_ISLNK(status.st_mode)) {
      if (S_ISDIR(status.st_mode)) throw CannotCreateFile(path_utf8, EISDIR);
      destination.exists = true;
      destination.status = status;
      return destination;
    }
    if (hop == kMaxLinkHops) throw CannotCreateFile(path_utf8, ELOOP);
    RefuseForeignLink(destination.folder.Get(), status, path_utf8);
    const std::string link_text = ReadLinkAt(destination.folder.Get(), destination.name, path_utf8);
    std::string next_name;
    Descriptor next_folder = OpenFolderOf(destination.folder.Get(), fs::path(link_text), next_name);
    if (next_folder.Get() < 0) {
      const int error = errno;
      if (error == ENOENT) throw CannotCreateFile(path_utf8, kLinkLeadsNowhere);
      throw CannotCreateFile(path_utf8, error);
    }
    destination.folder = std::move(next_folder);
    destination.name = std::move(next_name);
  }
}

// A file the user may not write is refused, as opening it for writing
// would be, even where renaming over it would work: a read-only file (no
// write bits, which stops even an administrator), or one this user lacks
// write access to in a folder they can write.
void RefuseReadOnlyTarget(const Destination& destination, const std::string& path_utf8) {
  if (!destination.exists) return;
  if ((destination.status.st_mode & 0222) == 0 ||
      faccessat(destination.folder.Get(), destination.name.c_str(), W_OK, 0) != 0) {
    throw CannotCreateFile(path_utf8, EACCES);
  }
}

// Read rather than set and restored, which would race with other threads
// creating files.
mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// A file the user owns keeps the permissions they gave it, as it would if
// rewritten in place; someone else's modes, setuid above all, are not
// theirs to hand on.
FileMode FinalMode(const Destination& destination) {
  if (destination.exists && destination.status.st_uid == geteuid()) return destination.status.st_mode & 0777;
  return 0666 & ~CurrentUmask();
}

// fsync fails with EINVAL where the file system has nothing to sync.
bool SyncToDisk(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

// The new file beside the target. Unless it is renamed over the target, it
// is closed and removed when it goes, on every failure path.
class TempFile {
 public:
  TempFile(int folder, std::string name, std::FILE* file) : folder_(folder), name_(std::move(name)), file_(file) {}
  ~TempFile() {
    if (file_) std::fclose(file_);
    if (!committed_) unlinkat(folder_, name_.c_str(), 0);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::FILE* File() const { return file_; }

  // Gives the file its final mode and closes it, its data on the disk;
  // false when some of the data may not have arrived.
  bool Finish(FileMode mode, Durability durability) {
    bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const int fd = fileno(file_);
    // Some file systems have fixed modes; the file then stays private.
    static_cast<void>(fchmod(fd, mode));
    if (written && durability == Durability::kSyncToDisk) written = SyncToDisk(fd);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
  }

  void RenameOver(const Destination& destination, const std::string& path_utf8) {
    if (renameat(folder_, name_.c_str(), destination.folder.Get(), destination.name.c_str()) != 0) {
      throw CannotCreateFile(path_utf8, errno);
    }
    committed_ = true;
  }

 private:
  int folder_;  // the Destination's
  std::string name_;
  std::FILE* file_;
  bool committed_ = false;
};

// Private (0600) until finished, whatever the umask; never a file that exists.
TempFile CreateTempFileBeside(const Destination& destination, const std::string& path_utf8) {
  const int folder = destination.folder.Get();
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string name = TempName();
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (std::FILE* file = fdopen(fd, "wb")) return TempFile(folder, std::move(name), file);
      const int error = errno;
      close(fd);
      unlinkat(folder, name.c_str(), 0);
      throw CannotCreateFile(path_utf8, error);
    }
    if (errno != EEXIST) throw CannotCreateFile(path_utf8, errno);
  }
  throw CannotCreateFile(path_utf8, EEXIST);
}

// Makes the rename itself last. Its failure is not reported: the target is
// already replaced, and a failure would claim the old file is still there.
void SyncFolder(const Destination& destination, Durability durability) {
  if (durability == Durability::kSyncToDisk) SyncToDisk(destination.folder.Get());
}

#else  // _WIN32

struct Destination {
  fs::path path;
  bool exists = false;
};

using FileMode = int;  // Windows keeps no mode bits worth carrying over

int ErrnoOf(const std::error_code& error) { return error.default_error_condition().value(); }

// Windows has no sticky shared folders, so links are followed as the system
// would; a link that leads nowhere is still refused.
Destination LocateDestination(const std::string& path_utf8) {
  std::error_code error;
  fs::path path = fs::absolute(PathFromUtf8(path_utf8), error);
  if (error) throw CannotCreateFile(path_utf8, ErrnoOf(error));
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) {
      if (hop > 0) throw CannotCreateFile(path_utf8, kLinkLeadsNowhere);
      return Destination{path, false};
    }
    if (error) throw CannotCreateFile(path_utf8, ErrnoOf(error));
    if (fs::is_directory(status)) throw CannotCreateFile(path_utf8, EISDIR);
    if (!fs::is_symlink(status)) return Destination{path, true};
    const fs::path link_target = fs::read_symlink(path, error);
    if (error) throw CannotCreateFile(path_utf8, ErrnoOf(error));
    path = link_target.is_absolute() ? link_target : path.parent_path() / link_target;
  }
  throw CannotCreateFile(path_utf8, ELOOP);
}

void RefuseReadOnlyTarget(const Destination& destination, const std::string& path_utf8) {
  if (!destination.exists) return;
  std::error_code error;
  const fs::file_status status = fs::status(destination.path, error);
  if (error) return;
  constexpr fs::perms kWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if ((status.permissions() & kWriteBits) == fs::perms::none || _waccess(destination.path.c_str(), 2) != 0) {
    throw CannotCreateFile(path_utf8, EACCES);
  }
}

FileMode FinalMode(const Destination&) { return 0; }

class TempFile {
 public:
  TempFile(fs::path path, std::FILE* file) : path_(std::move(path)), file_(file) {}
  ~TempFile() {
    if (file_) std::fclose(file_);
    if (!committed_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::FILE* File() const { return file_; }

  bool Finish(FileMode, Durability durability) {
    bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (written && durability == Durability::kSyncToDisk) written = _commit(_fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
  }

  void RenameOver(const Destination& destination, const std::string& path_utf8) {
    std::error_code error;
    fs::rename(path_, destination.path, error);
    if (error) throw CannotCreateFile(path_utf8, ErrnoOf(error));
    committed_ = true;
  }

 private:
  fs::path path_;
  std::FILE* file_;
  bool committed_ = false;
};

TempFile CreateTempFileBeside(const Destination& destination, const std::string& path_utf8) {
  const fs::path folder = destination.path.parent_path();
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    fs::path candidate = folder / PathFromUtf8(TempName());
    int descriptor = -1;
    const errno_t error = _wsopen_s(&descriptor, candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                                    _SH_DENYRW, _S_IREAD | _S_IWRITE);
    if (error == 0) {
      if (std::FILE* file = _fdopen(descriptor, "wb")) return TempFile(std::move(candidate), file);
      _close(descriptor);
      std::error_code ignored;
      fs::remove(candidate, ignored);
      throw CannotCreateFile(path_utf8, EIO);
    }
    if (error != EEXIST) throw CannotCreateFile(path_utf8, error);
  }
  throw CannotCreateFile(path_utf8, EEXIST);
}

// Windows offers no way to sync a folder; the rename's own journalling has
// to do.
void SyncFolder(const Destination&, Durability) {}

#endif  // _WIN32

}  // namespace

namespace detail {

std::size_t WriteAll(std::FILE* file, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), file);
}

void ReplaceFileContentsWith(const std::string& path_utf8, std::span<const std::uint8_t> bytes,
                             const FileWriter& write, Durability durability) {
  ReplaceFileContentsWith(
      path_utf8, [bytes](const ByteSink& out) { out(bytes); }, write, durability);
}

void ReplaceFileContentsWith(const std::string& path_utf8, const ContentsWriter& write_contents,
                             const FileWriter& write, Durability durability) {
  const Destination destination = LocateDestination(path_utf8);
  RefuseReadOnlyTarget(destination, path_utf8);
  const FileMode mode = FinalMode(destination);
  TempFile temp = CreateTempFileBeside(destination, path_utf8);
  write_contents([&](std::span<const std::uint8_t> piece) {
    if (write(temp.File(), piece) != piece.size()) ThrowStreamWriteError();
  });
  if (!temp.Finish(mode, durability)) ThrowStreamWriteError();
  temp.RenameOver(destination, path_utf8);
  SyncFolder(destination, durability);
}

}  // namespace detail

void ReplaceFileContents(const std::string& path_utf8, std::span<const std::uint8_t> bytes) {
  detail::ReplaceFileContentsWith(path_utf8, bytes, detail::WriteAll);
}

void ReplaceFileContents(const std::string& path_utf8, const ContentsWriter& write_contents) {
  detail::ReplaceFileContentsWith(path_utf8, write_contents, detail::WriteAll);
}

}  // namespace mefa
