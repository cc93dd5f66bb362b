// The save on POSIX systems: the target is found through its open folder,
// so that the kernel, not string handling, resolves every name.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/failures.h"
#include "core/folder_posix.h"
#include "core/paths.h"
#include "save/follow_links_posix.h"
#include "save/pending_file.h"
#include "save/replace_file.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using detail::Descriptor;
using detail::Durability;
using detail::kMaxLinkHops;
using detail::ReadLinkAt;
using detail::RefuseForeignLink;
using detail::WalkFolder;

constexpr int kMaxNameAttempts = 100;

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

// Follows links one at a time so that each is checked in the folder it sits
// in; the folder part of each link's text is resolved by the kernel,
// relative to that folder.
Destination LocateDestination(const Folder& folder, const std::string& path_utf8) {
  const Folder::Native& start = folder.native();
  if (start.descriptor < 0) throw CannotCreateFile(path_utf8, start.error);
  Destination destination;
  destination.folder = detail::DuplicateFolder(start.descriptor, path_utf8);
  destination.name = PathFromUtf8(FileNameOf(path_utf8)).native();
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
      // A FIFO or a device would be swapped for a plain file by the rename.
      if (!S_ISREG(status.st_mode)) throw CannotCreateFile(path_utf8, kTargetNotRegularFile);
      destination.exists = true;
      destination.status = status;
      return destination;
    }
    if (hop >= kMaxLinkHops) throw CannotCreateFile(path_utf8, ELOOP);
    RefuseForeignLink(status, path_utf8);
    const fs::path target(ReadLinkAt(destination.folder.Get(), destination.name, path_utf8));
    destination.folder = WalkFolder(destination.folder.Get(), target.parent_path(), path_utf8, hop);
    destination.name = target.filename().native();
  }
}

// A file the user may not write is refused, as opening it for writing
// would be, even where renaming over it would work: one on a read-only
// file system (with the system's own reason), one this user lacks write
// access to in a folder they can write, or a read-only file (no write
// bits, which stops even an administrator).
void RefuseReadOnlyTarget(const Destination& destination, const std::string& path_utf8) {
  if (!destination.exists) return;
  if (faccessat(destination.folder.Get(), destination.name.c_str(), W_OK, 0) != 0) {
    throw CannotCreateFile(path_utf8, errno);
  }
  if ((destination.status.st_mode & 0222) == 0) throw CannotCreateFile(path_utf8, EACCES);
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

// The new file takes the old one's place as it was: its permission bits
// (setuid, setgid and sticky are not ours to hand on) and its group. Where
// the user may not give it that group, the group bits go, so that the
// user's own group gains nothing. The administrator gives the owner back
// too, so a user's private file stays theirs. Some file systems have fixed
// owners and modes; the file then stays private to the user.
void GiveFinalOwnershipAndMode(int fd, const Destination& destination) {
  if (!destination.exists) {
    static_cast<void>(fchmod(fd, 0666 & ~CurrentUmask()));
    return;
  }
  mode_t mode = destination.status.st_mode & 0777;
  const uid_t owner = geteuid() == 0 ? destination.status.st_uid : static_cast<uid_t>(-1);
  if (fchown(fd, owner, destination.status.st_gid) != 0) mode &= ~static_cast<mode_t>(070);
  static_cast<void>(fchmod(fd, mode));
}

// fsync fails with EINVAL where the file system has nothing to sync.
bool SyncToDisk(int fd) {
  detail::CountDiskSync();
  return fsync(fd) == 0 || errno == EINVAL;
}

// The folder is synced through a descriptor of its own, since an O_PATH one
// cannot be; a folder the user may not read cannot be synced at all.
void SyncFolder(int folder) {
  const Descriptor readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.Get() >= 0) SyncToDisk(readable.Get());
}

// Named temporary files that a SIGINT, SIGTERM or SIGHUP must not leave
// behind. The handler only reads these slots, with lock-free atomics and
// unlinkat, both safe in a signal handler.
struct NamedTemporarySlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 in use
  int folder = -1;
  char name[48] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
// Enough for a whole set of files written before any is put in place,
// beside saves on other threads.
NamedTemporarySlot named_temporaries[32];
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  const int saved_errno = errno;
  for (NamedTemporarySlot& slot : named_temporaries) {
    if (slot.state.load() == 2) unlinkat(slot.folder, slot.name, 0);
  }
  // SA_RESETHAND has restored the default action: the signal, pending
  // until this handler returns, then ends the program as it would have.
  raise(signal_number);
  errno = saved_errno;
}

// Only where the program left the default action: a handler or an ignored
// signal of its own is kept.
void InstallSignalCleanup() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const int signal_number : kCleanedSignals) {
      struct sigaction current {};
      if (sigaction(signal_number, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction cleanup {};
      cleanup.sa_handler = RemoveTemporariesAndDie;
      sigemptyset(&cleanup.sa_mask);
      for (const int other : kCleanedSignals) sigaddset(&cleanup.sa_mask, other);
      cleanup.sa_flags = SA_RESETHAND | SA_RESTART;
      sigaction(signal_number, &cleanup, nullptr);
    }
  });
}

// Holds a slot from before the name exists until after it is gone or
// renamed: a signal in between removes a name that is not there, which is
// harmless. With every slot taken the name is simply not covered.
class NamedTemporaryRegistration {
 public:
  NamedTemporaryRegistration() = default;
  ~NamedTemporaryRegistration() { Release(); }
  NamedTemporaryRegistration(const NamedTemporaryRegistration&) = delete;
  NamedTemporaryRegistration& operator=(const NamedTemporaryRegistration&) = delete;

  void Register(int folder, const std::string& name) {
    Release();
    if (name.size() >= sizeof(NamedTemporarySlot::name)) return;
    for (NamedTemporarySlot& slot : named_temporaries) {
      int expected = 0;
      if (!slot.state.compare_exchange_strong(expected, 1)) continue;
      slot.folder = folder;
      std::memcpy(slot.name, name.c_str(), name.size() + 1);
      slot.state.store(2);
      slot_ = &slot;
      return;
    }
  }
  void Release() {
    if (slot_ != nullptr) slot_->state.store(0);
    slot_ = nullptr;
  }

 private:
  NamedTemporarySlot* slot_ = nullptr;
};

std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The new file beside the target, private (0600) until finished whatever
// the umask. Where the file system offers O_TMPFILE it has no name while
// it is written, so not even SIGKILL can leave it behind; it is named just
// before the rename. Unless it is renamed over the target, it is closed
// and removed when it goes, on every failure path.
class PosixPendingFile final : public detail::PendingFile {
 public:
  PosixPendingFile(Destination destination, std::string path_utf8)
      : destination_(std::move(destination)), path_utf8_(std::move(path_utf8)) {}
  ~PosixPendingFile() override {
    if (file_) std::fclose(file_);
    if (named_ && !committed_) unlinkat(destination_.folder.Get(), name_.c_str(), 0);
    registration_.Release();
  }

  void Create() {
    InstallSignalCleanup();
    if (detail::UnnamedTemporaryFilesAllowed() && CreateUnnamed()) return;
    CreateNamed();
  }

  bool ReplacesOldData() const override { return destination_.exists && destination_.status.st_size > 0; }

  std::FILE* File() override { return file_; }

  // Gives the file its final owner and mode and closes it.
  bool Finish(Durability durability) override {
    bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const int fd = fileno(file_);
    GiveFinalOwnershipAndMode(fd, destination_);
    if (written && durability == Durability::kSyncToDisk) written = SyncToDisk(fd);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
  }

  void Commit(Durability durability) override {
    const int folder = destination_.folder.Get();
    if (!named_) NameUnnamed();
    if (renameat(folder, name_.c_str(), folder, destination_.name.c_str()) != 0) {
      throw CannotCreateFile(path_utf8_, errno);
    }
    committed_ = true;
    registration_.Release();
    // Makes the rename itself last. Its failure is not reported: the target
    // is already replaced, and a failure would claim the old file is still
    // there.
    if (durability == Durability::kSyncToDisk) SyncFolder(folder);
  }

 private:
  // False where the file system or the kernel has no unnamed files, or the
  // file could not be named later through /proc.
  bool CreateUnnamed() {
    const int fd = openat(destination_.folder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    Descriptor unnamed(fd);
    if (access(ProcPathOf(fd).c_str(), F_OK) != 0) return false;
    unnamed_ = Descriptor(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (unnamed_.Get() < 0) throw CannotCreateFile(path_utf8_, errno);
    Open(std::move(unnamed));
    return true;
  }

  // Never a file that exists.
  void CreateNamed() {
    const int folder = destination_.folder.Get();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      std::string name = detail::TemporaryName();
      registration_.Register(folder, name);
      const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        const int error = errno;
        registration_.Release();
        if (error != EEXIST) throw CannotCreateFile(path_utf8_, error);
        continue;
      }
      name_ = std::move(name);
      named_ = true;
      Open(Descriptor(fd));
      return;
    }
    throw CannotCreateFile(path_utf8_, EEXIST);
  }

  void Open(Descriptor fd) {
    file_ = fdopen(fd.Get(), "wb");
    if (file_ == nullptr) throw CannotCreateFile(path_utf8_, errno);
    fd.Release();  // the FILE owns it now
  }

  // Links the finished unnamed file under a fresh name in the folder.
  void NameUnnamed() {
    const int folder = destination_.folder.Get();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      std::string name = detail::TemporaryName();
      registration_.Register(folder, name);
      int error = 0;
      if (linkat(AT_FDCWD, ProcPathOf(unnamed_.Get()).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        error = errno;
        // Without /proc, the kernel's own way, where this user may use it.
        if (error != EEXIST && linkat(unnamed_.Get(), "", folder, name.c_str(), AT_EMPTY_PATH) == 0) error = 0;
      }
      if (error == 0) {
        name_ = std::move(name);
        named_ = true;
        unnamed_ = Descriptor();
        return;
      }
      registration_.Release();
      if (error != EEXIST) throw CannotCreateFile(path_utf8_, error);
    }
    throw CannotCreateFile(path_utf8_, EEXIST);
  }

  Destination destination_;
  std::string path_utf8_;
  std::FILE* file_ = nullptr;
  Descriptor unnamed_;  // kept for linkat once the FILE is closed
  NamedTemporaryRegistration registration_;
  std::string name_;
  bool named_ = false;
  bool committed_ = false;
};

}  // namespace

namespace detail {

std::unique_ptr<PendingFile> BeginReplacing(const Folder& folder, const std::string& path_utf8,
                                            const KeptSources* sources) {
  Destination destination = LocateDestination(folder, path_utf8);
  if (destination.exists) {
    RefuseKeptSource(sources, FileId{static_cast<std::uint64_t>(destination.status.st_dev),
                                     static_cast<std::uint64_t>(destination.status.st_ino)},
                     path_utf8);
  }
  RefuseReadOnlyTarget(destination, path_utf8);
  auto pending = std::make_unique<PosixPendingFile>(std::move(destination), path_utf8);
  pending->Create();
  return pending;
}

void SystemRandomBytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t count = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      // Only a kernel older than 3.17 lacks it.
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(count);
  }
}

}  // namespace detail
}  // namespace mefa
