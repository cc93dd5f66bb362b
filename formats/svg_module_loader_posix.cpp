#include "formats/svg_module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/failures.h"
#include "formats/svg_module/svg_draw_protocol.h"

#ifndef MEFA_SVG_MODULE_DIR
#define MEFA_SVG_MODULE_DIR "lib/mefa-pix"
#endif

extern char** environ;

namespace mefa {
namespace {

std::optional<std::string>& OverriddenPath() {
  static std::optional<std::string> path;
  return path;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return FolderOf(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

// The library folder beside the program's own folder, then the program's
// own folder (the build folder).
std::vector<std::string> Candidates() {
  if (OverriddenPath()) return {*OverriddenPath()};
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  const std::string library_folder = MEFA_SVG_MODULE_DIR;
  const std::string installed =
      (library_folder.starts_with('/') ? library_folder : folder + "../" + library_folder) + "/" + kSvgModuleFileName;
  return {installed, folder + kSvgModuleFileName};
}

[[noreturn]] void ThrowNotInstalled(const std::string& looked_in) {
  throw InvalidPicture(std::string("SVG drawings need the SVG module (") + kSvgModuleFileName +
                       "), which is not installed; looked for it in: " + looked_in);
}

const MefaSvgModule* Load(std::string& looked_in) {
  for (const std::string& path : Candidates()) {
    looked_in += (looked_in.empty() ? "" : ", ") + path;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) continue;
    const auto entry = reinterpret_cast<MefaSvgEntry>(dlsym(library, MEFA_SVG_ENTRY_NAME));
    const MefaSvgModule* module = entry ? entry() : nullptr;
    if (module && module->abi_version == MEFA_SVG_ABI_VERSION && module->struct_size >= sizeof(MefaSvgModule)) {
      return module;  // stays loaded for the life of the process
    }
    dlclose(library);
  }
  return nullptr;
}

struct Installed {
  std::string module;
  std::string program;
};

// The first module found and the drawing program beside it. The module is
// not loaded here: the drawing program loads it.
Installed FindInstalled() {
  std::string looked_in;
  for (const std::string& path : Candidates()) {
    looked_in += (looked_in.empty() ? "" : ", ") + path;
    if (access(path.c_str(), R_OK) != 0) continue;
    const std::string program = FolderOf(path) + MEFA_SVG_DRAW_PROGRAM;
    if (access(program.c_str(), X_OK) != 0) {
      throw InvalidPicture("SVG drawings need the drawing program (" MEFA_SVG_DRAW_PROGRAM
                           ") beside the SVG module, which is not installed; looked for it in: " + program);
    }
    return {path, program};
  }
  ThrowNotInstalled(looked_in);
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Moved above the number the drawing program is given it on, so that
  // placing it there never overwrites it.
  void MoveAboveControlNumber() {
    const int moved = fcntl(fd_, F_DUPFD_CLOEXEC, MEFA_SVG_DRAW_CONTROL_FD + 1);
    if (moved < 0) ThrowOutOfMemory();
    close(fd_);
    fd_ = moved;
  }

 private:
  int fd_;
};

[[noreturn]] void ThrowFolderNotFound() { throw InvalidPicture("SVG error: the document's folder cannot be found"); }

// The folder the opened document really sits in, as the kernel found it
// (typed "..", links in its name and a link to it all left behind), and
// its name there. Checked by identity: the folder opened must hold that
// very file.
Descriptor RealFolder(std::FILE* document, std::string& name) {
  const int file = fileno(document);
  std::vector<char> buffer(PATH_MAX + 1);
  const std::string own = "/proc/self/fd/" + std::to_string(file);
  const ssize_t length = readlink(own.c_str(), buffer.data(), buffer.size() - 1);
  if (length <= 0) ThrowFolderNotFound();
  const std::string path(buffer.data(), static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (!path.starts_with('/') || slash == std::string::npos) ThrowFolderNotFound();
  name = path.substr(slash + 1);
  Descriptor folder(open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat opened {}, found {};
  if (folder.get() < 0 || fstat(file, &opened) != 0 ||
      fstatat(folder.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || opened.st_dev != found.st_dev ||
      opened.st_ino != found.st_ino) {
    ThrowFolderNotFound();
  }
  return folder;
}

// A memfd mapped here; sealed to its size, so that a drawing process cannot
// shrink it under the reads that follow.
class SharedArea {
 public:
  explicit SharedArea(std::uint64_t bytes) : bytes_(bytes), fd_(memfd_create("mefa-svg", MFD_CLOEXEC | MFD_ALLOW_SEALING)) {
    if (fd_.get() < 0 || ftruncate(fd_.get(), static_cast<off_t>(bytes)) != 0 ||
        fcntl(fd_.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
      ThrowOutOfMemory();
    }
    area_ = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
    if (area_ == MAP_FAILED) ThrowOutOfMemory();
  }
  ~SharedArea() { munmap(area_, bytes_); }
  std::span<std::uint8_t> bytes() { return {static_cast<std::uint8_t*>(area_), static_cast<std::size_t>(bytes_)}; }
  int fd() const { return fd_.get(); }

 private:
  std::uint64_t bytes_;
  Descriptor fd_;
  void* area_ = MAP_FAILED;
};

// Started from a clean state: its control socket on a fixed number,
// /dev/null for input, output and error, every other descriptor closed,
// default signal handling, nothing blocked. What the module's libraries
// print (warnings, a panic's text) never reaches the programs' own
// standard error, where it would stand outside their ordered output; the
// programs say what went wrong themselves.
pid_t Start(const Installed& installed, int control) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, control, MEFA_SVG_DRAW_CONTROL_FD);
  posix_spawn_file_actions_addclosefrom_np(&actions, MEFA_SVG_DRAW_CONTROL_FD + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> arguments{const_cast<char*>(installed.program.c_str()), const_cast<char*>(installed.module.c_str()),
                               nullptr};
  pid_t child = -1;
  const int failure =
      posix_spawn(&child, installed.program.c_str(), &actions, &attributes, arguments.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    throw InvalidPicture("SVG error: the drawing program cannot be started: " + std::string(std::strerror(failure)));
  }
  return child;
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Waits up to `seconds` for `fd` to be readable; false at the deadline.
bool AwaitReadable(int fd, int seconds) {
  const double deadline = Now() + seconds;
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) return false;
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left * 1000) + 1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read that follows says what is wrong
  }
}

// The drawing program, started on the first drawing and kept for the
// others; started again when it died or the module to use changed.
class DrawingServer {
 public:
  // Hands the drawing to the drawing program; returns this side of the
  // drawing's socket.
  Descriptor Submit(const Installed& installed, const std::string& name, int area, int folder) {
    const std::lock_guard lock(mutex_);
    for (int attempt = 0;; ++attempt) {
      if (control_.get() < 0 || module_ != installed.module) Restart(installed);
      int job[2];
      if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, job) != 0) ThrowOutOfMemory();
      Descriptor ours(job[0]), theirs(job[1]);
      if (Send(name, {theirs.get(), area, folder})) return ours;
      // It died since the last drawing: once more with a new one.
      Stop();
      if (attempt > 0) throw InvalidPicture("SVG error: the drawing program does not take drawings");
    }
  }

  // On the way out: whoever waits for the programs (a shell, `time`, a
  // parent's resource usage) then waits for the drawing too.
  void Shutdown() {
    const std::lock_guard lock(mutex_);
    Stop(/*let_it_end=*/true);
  }

 private:
  bool Send(const std::string& name, std::array<int, MEFA_SVG_DRAW_JOB_FDS> fds) {
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int) * MEFA_SVG_DRAW_JOB_FDS)] = {};
    iovec data{const_cast<char*>(name.c_str()), name.size() + 1};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    cmsghdr* passed = CMSG_FIRSTHDR(&message);
    passed->cmsg_level = SOL_SOCKET;
    passed->cmsg_type = SCM_RIGHTS;
    passed->cmsg_len = CMSG_LEN(sizeof(int) * MEFA_SVG_DRAW_JOB_FDS);
    std::memcpy(CMSG_DATA(passed), fds.data(), sizeof(int) * MEFA_SVG_DRAW_JOB_FDS);
    ssize_t sent;
    while ((sent = sendmsg(control_.get(), &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent >= 0;
  }

  void Restart(const Installed& installed) {
    Stop();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) ThrowOutOfMemory();
    Descriptor ours(ends[0]), theirs(ends[1]);
    theirs.MoveAboveControlNumber();
    pid_ = Start(installed, theirs.get());
    theirs.Close();
    control_ = std::move(ours);
    MefaSvgDrawHello hello{};
    ssize_t got = -1;
    if (AwaitReadable(control_.get(), kStartSeconds)) {
      while ((got = recv(control_.get(), &hello, sizeof hello, 0)) < 0 && errno == EINTR) {
      }
    }
    hello.message[sizeof hello.message - 1] = '\0';
    if (got != static_cast<ssize_t>(sizeof hello) || hello.status != MEFA_SVG_OK) {
      Stop();
      throw InvalidPicture(std::string("SVG error: ") +
                           (got == static_cast<ssize_t>(sizeof hello) ? hello.message
                                                                      : "the drawing program does not start"));
    }
    module_ = installed.module;
  }

  // Closing the control socket ends it: it ends its drawing processes and
  // exits. Killed at once unless `let_it_end`, and reaped here either way.
  void Stop(bool let_it_end = false) {
    control_.Close();
    module_.clear();
    if (pid_ > 0 && owner_ == getpid()) {
      if (!let_it_end || !Ends(pid_, kStopSeconds)) kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

  // Whether child `pid` ends within `seconds`; it is not reaped.
  static bool Ends(pid_t pid, int seconds) {
    const Descriptor process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    return process.get() >= 0 && AwaitReadable(process.get(), seconds);
  }

  static constexpr int kStartSeconds = 30;
  static constexpr int kStopSeconds = 5;
  std::mutex mutex_;
  Descriptor control_;
  std::string module_;
  pid_t pid_ = -1;
  pid_t owner_ = getpid();  // a copy made by fork() has no drawing program of its own
};

DrawingServer& Server() {
  // Lives as long as the program; its drawing program is stopped and
  // waited for on the way out.
  static DrawingServer* server = [] {
    std::atexit([] { Server().Shutdown(); });
    return new DrawingServer;
  }();
  return *server;
}

}  // namespace

const MefaSvgModule& LoadSvgModule() {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  static const MefaSvgModule* module = nullptr;
  static std::optional<std::string> loaded_for;
  if (!module || loaded_for != OverriddenPath()) {
    module = nullptr;
    loaded_for = OverriddenPath();
    std::string looked_in;
    module = Load(looked_in);
    if (!module) ThrowNotInstalled(looked_in);
  }
  return *module;
}

void OverrideSvgModulePath(std::optional<std::string> path) { OverriddenPath() = std::move(path); }

ConfinedEnd DrawApart(std::uint64_t bytes, const std::function<void(std::span<std::uint8_t>)>& fill,
                      std::FILE* document, const DrawLimits& limits, std::span<std::uint8_t> out) {
  const Installed installed = FindInstalled();
  std::string name;
  const Descriptor folder = RealFolder(document, name);
  SharedArea area(bytes);
  fill(area.bytes());
  const Descriptor job = Server().Submit(installed, name, area.fd(), folder.get());
  // The drawing program sends the drawing process's wait status when it
  // ended; closing the socket unanswered has it killed.
  std::int32_t status = 0;
  ssize_t got = -1;
  if (!AwaitReadable(job.get(), limits.wall_seconds)) return ConfinedEnd::kStalled;
  while ((got = recv(job.get(), &status, sizeof status, 0)) < 0 && errno == EINTR) {
  }
  if (got != sizeof status) return ConfinedEnd::kLost;
  // SIGXCPU past the soft limit, SIGKILL past the hard one.
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) return ConfinedEnd::kTooSlow;
  const std::span<std::uint8_t> shared = area.bytes();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // An allocation refused under the address-space limit ends in an abort
    // (Rust's and GLib's way), which alone looks like any crash.
    std::int32_t out_of_memory = 0;
    std::memcpy(&out_of_memory, shared.data() + offsetof(MefaSvgDrawHeader, out_of_memory), sizeof out_of_memory);
    return out_of_memory ? ConfinedEnd::kOverMemory : ConfinedEnd::kCrashed;
  }
  std::memcpy(out.data(), shared.data(), std::min(out.size(), shared.size()));
  return ConfinedEnd::kDone;
}

std::string SvgSandboxNote() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1u /* LANDLOCK_CREATE_RULESET_VERSION */);
  if (abi > 0) return {};
  return "SVG drawings run without a kernel sandbox: this kernel has no Landlock; hrefs are still kept to the "
         "drawing's folder\n";
}

}  // namespace mefa
