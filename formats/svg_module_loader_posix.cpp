#include "formats/svg_module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/failures.h"

#ifndef MEFA_SVG_MODULE_DIR
#define MEFA_SVG_MODULE_DIR "lib/mefa-pix"
#endif

namespace mefa {
namespace {

std::optional<std::string>& OverriddenPath() {
  static std::optional<std::string> path;
  return path;
}

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

std::vector<std::string> Candidates() {
  if (OverriddenPath()) return {*OverriddenPath()};
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  const std::string library_folder = MEFA_SVG_MODULE_DIR;
  const std::string installed =
      (library_folder.starts_with('/') ? library_folder : folder + "../" + library_folder) + "/" + kSvgModuleFileName;
  return {installed, folder + kSvgModuleFileName};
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

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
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
    if (!module) {
      throw InvalidPicture(std::string("SVG drawings need the SVG module (") + kSvgModuleFileName +
                           "), which is not installed; looked for it in: " + looked_in);
    }
  }
  return *module;
}

void SilenceSvgModule() {
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
  }
}

void OverrideSvgModulePath(std::optional<std::string> path) { OverriddenPath() = std::move(path); }

ConfinedEnd RunConfined(std::uint64_t bytes, int seconds, std::uint64_t mebibytes,
                        const std::function<void(std::span<std::uint8_t>)>& work, std::span<std::uint8_t> out) {
  void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) ThrowOutOfMemory();
  struct Unmap {
    void* area;
    std::uint64_t bytes;
    ~Unmap() { munmap(area, bytes); }
  } unmap{shared, bytes};
  // The child holds the write end; its end (however it comes) closes it.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) ThrowOutOfMemory();
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const rlim_t cpu = static_cast<rlim_t>(seconds) + 1;
    rlimit cpu_limit{cpu, cpu};
    setrlimit(RLIMIT_CPU, &cpu_limit);
    // The sanitizers reserve terabytes of address space up front.
    if (!Sanitized()) {
      const rlim_t address_space = static_cast<rlim_t>(mebibytes) << 20;
      rlimit memory_limit{address_space, address_space};
      setrlimit(RLIMIT_AS, &memory_limit);
    }
    try {
      work({static_cast<std::uint8_t*>(shared), static_cast<std::size_t>(bytes)});
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    ThrowOutOfMemory();
  }
  const double deadline = Now() + seconds;
  bool ended = false;
  while (!ended) {
    const double left = deadline - Now();
    if (left <= 0) break;
    pollfd watch{ends[0], POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left * 1000) + 1);
    if (ready > 0) {
      char byte;
      ended = read(ends[0], &byte, 1) == 0;
    } else if (ready < 0 && errno != EINTR) {
      break;
    }
  }
  close(ends[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) return ConfinedEnd::kTooSlow;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ConfinedEnd::kTooCostly;
  std::memcpy(out.data(), shared, std::min<std::size_t>(out.size(), bytes));
  return ConfinedEnd::kDone;
}

}  // namespace mefa
