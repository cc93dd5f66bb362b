// The save on POSIX systems: the target is found through its open folder,
// so that the kernel, not string handling, resolves every name.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/failures.h"
#include "core/paths.h"
#include "icon/pending_file.h"
#include "icon/replace_file.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using detail::Durability;

constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;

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
mode_t FinalMode(const Destination& destination) {
  if (destination.exists && destination.status.st_uid == geteuid()) return destination.status.st_mode & 0777;
  return 0666 & ~CurrentUmask();
}

// fsync fails with EINVAL where the file system has nothing to sync.
bool SyncToDisk(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

// The new file beside the target, private (0600) until finished whatever
// the umask. Unless it is renamed over the target, it is closed and
// removed when it goes, on every failure path.
class PosixPendingFile final : public detail::PendingFile {
 public:
  PosixPendingFile(Destination destination, std::string path_utf8)
      : destination_(std::move(destination)), path_utf8_(std::move(path_utf8)) {}
  ~PosixPendingFile() override {
    if (file_) std::fclose(file_);
    if (created_ && !committed_) unlinkat(destination_.folder.Get(), name_.c_str(), 0);
  }

  // Never a file that exists.
  void Create() {
    const int folder = destination_.folder.Get();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      std::string name = detail::TemporaryName();
      const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno != EEXIST) throw CannotCreateFile(path_utf8_, errno);
        continue;
      }
      name_ = std::move(name);
      created_ = true;
      file_ = fdopen(fd, "wb");
      if (file_ == nullptr) {
        const int error = errno;
        close(fd);
        throw CannotCreateFile(path_utf8_, error);
      }
      return;
    }
    throw CannotCreateFile(path_utf8_, EEXIST);
  }

  std::FILE* File() override { return file_; }

  // Gives the file its final mode and closes it.
  bool Finish(Durability durability) override {
    bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const int fd = fileno(file_);
    // Some file systems have fixed modes; the file then stays private.
    static_cast<void>(fchmod(fd, FinalMode(destination_)));
    if (written && durability == Durability::kSyncToDisk) written = SyncToDisk(fd);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
  }

  void Commit(Durability durability) override {
    const int folder = destination_.folder.Get();
    if (renameat(folder, name_.c_str(), folder, destination_.name.c_str()) != 0) {
      throw CannotCreateFile(path_utf8_, errno);
    }
    committed_ = true;
    // Makes the rename itself last. Its failure is not reported: the target
    // is already replaced, and a failure would claim the old file is still
    // there.
    if (durability == Durability::kSyncToDisk) SyncToDisk(folder);
  }

 private:
  Destination destination_;
  std::string path_utf8_;
  std::string name_;
  std::FILE* file_ = nullptr;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace

namespace detail {

std::unique_ptr<PendingFile> BeginReplacing(const std::string& path_utf8) {
  Destination destination = LocateDestination(path_utf8);
  RefuseReadOnlyTarget(destination, path_utf8);
  auto pending = std::make_unique<PosixPendingFile>(std::move(destination), path_utf8);
  pending->Create();
  return pending;
}

}  // namespace detail
}  // namespace mefa
