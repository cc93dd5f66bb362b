#include "formats/svg_module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Moved above the numbers the drawing program is given, so that placing
  // one there never overwrites another.
  void MoveAboveChildNumbers() {
    const int moved = fcntl(fd_, F_DUPFD_CLOEXEC, MEFA_SVG_DRAW_FIRST_FREE_FD);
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

// A memfd mapped here; sealed to its size, so the drawing program cannot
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
  Descriptor& fd() { return fd_; }

 private:
  std::uint64_t bytes_;
  Descriptor fd_;
  void* area_ = MAP_FAILED;
};

// Started from a clean state: its own area, pipe end and folder on fixed
// numbers, /dev/null for input and output, every other descriptor closed,
// default signal handling, nothing blocked.
pid_t Start(const Installed& installed, const std::string& name, int area, int end, int folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, area, MEFA_SVG_DRAW_AREA_FD);
  posix_spawn_file_actions_adddup2(&actions, end, MEFA_SVG_DRAW_END_FD);
  posix_spawn_file_actions_adddup2(&actions, folder, MEFA_SVG_DRAW_FOLDER_FD);
  posix_spawn_file_actions_addclosefrom_np(&actions, MEFA_SVG_DRAW_FIRST_FREE_FD);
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
  const std::string parent = std::to_string(getpid());
  std::vector<char*> arguments{const_cast<char*>(installed.program.c_str()), const_cast<char*>(installed.module.c_str()),
                               const_cast<char*>(parent.c_str()), const_cast<char*>(name.c_str()), nullptr};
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

// Until the pipe's end of file (the program's end, however it came) or the
// deadline; true at end of file.
bool AwaitEnd(int end, int seconds) {
  const double deadline = Now() + seconds;
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) return false;
    pollfd watch{end, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left * 1000) + 1);
    if (ready > 0) {
      char byte;
      const ssize_t got = read(end, &byte, 1);
      if (got == 0) return true;
      if (got < 0 && errno != EINTR && errno != EAGAIN) return false;
    } else if (ready < 0 && errno != EINTR) {
      return false;
    }
  }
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
  Descriptor folder = RealFolder(document, name);
  SharedArea area(bytes);
  fill(area.bytes());
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) ThrowOutOfMemory();
  Descriptor read_end(ends[0]);
  Descriptor write_end(ends[1]);
  area.fd().MoveAboveChildNumbers();
  write_end.MoveAboveChildNumbers();
  folder.MoveAboveChildNumbers();
  const pid_t child = Start(installed, name, area.fd().get(), write_end.get(), folder.get());
  // Only the drawing program holds the write end now.
  write_end.Close();
  const bool ended = AwaitEnd(read_end.get(), limits.wall_seconds);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) return ConfinedEnd::kStalled;
  // SIGXCPU past the soft limit, SIGKILL past the hard one.
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) return ConfinedEnd::kTooSlow;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ConfinedEnd::kTooCostly;
  const std::span<std::uint8_t> shared = area.bytes();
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
