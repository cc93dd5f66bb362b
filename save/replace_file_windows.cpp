// The save on Windows: a new file beside the target, flushed, then put in
// its place in one step by the system (ReplaceFileW keeps the old file's
// attributes and permissions; a new name is moved into place).
#include <atomic>
#include <cerrno>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <cstdio>
#include <memory>
#include <random>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "core/failures.h"
#include "core/file_id.h"
#include "core/folder_windows.h"
#include "core/paths_windows.h"
#include "save/pending_file.h"
#include "save/replace_file.h"

namespace mefa {
namespace {

using detail::Durability;

constexpr int kMaxNameAttempts = 100;

struct Destination {
  std::wstring path;  // full, in the "\\?\" form
  bool exists = false;
  bool empty = true;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;  // what the new file takes on
};

// What a replaced file keeps; the system itself sets the rest.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A file another program holds open without letting others delete it
// cannot be replaced; found out before anything is written, so that no
// half-done replacement can leave files behind.
void RefuseFileHeldOpen(const std::wstring& path, const std::string& path_utf8) {
  const HANDLE probe = CreateFileW(path.c_str(), DELETE | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) throw CannotCreateFile(path_utf8, WindowsErrorText(GetLastError()));
  CloseHandle(probe);
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

// A link or junction is refused rather than followed: where it leads is
// not where the user asked for the icon. A read-only file is refused as
// opening it for writing would be.
Destination LocateDestination(const Folder& folder, const std::string& path_utf8) {
  if (const auto problem = ReservedNameProblem(path_utf8)) throw CannotCreateFile(path_utf8, *problem);
  Destination destination{SystemPathIn(folder, path_utf8)};
  // The entry itself, not what a link at it leads to.
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(destination.path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return destination;
    throw CannotCreateFile(path_utf8, WindowsErrorText(error));
  }
  FindClose(search);
  const DWORD attributes = entry.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) throw CannotCreateFile(path_utf8, kLinkNotReplaced);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw CannotCreateFile(path_utf8, ErrnoText(EISDIR));
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw CannotCreateFile(path_utf8, WindowsErrorText(ERROR_ACCESS_DENIED));
  }
  RefuseFileHeldOpen(destination.path, path_utf8);
  if ((attributes & kKeptAttributes) != 0) destination.attributes = attributes & kKeptAttributes;
  destination.exists = true;
  destination.empty = entry.nFileSizeHigh == 0 && entry.nFileSizeLow == 0;
  return destination;
}

// New files that Ctrl-C, Ctrl-Break or closing the console must not leave
// behind. The system calls the handler on a thread of its own; it only
// reads these slots.
struct TemporarySlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 in use
  wchar_t path[1024] = {};
};
// Enough for a whole set of files written before any is put in place,
// beside saves on other threads.
TemporarySlot temporaries[32];

BOOL WINAPI RemoveTemporariesOnConsoleEvent(DWORD) {
  detail::RemoveTemporaryFilesNow();
  return FALSE;  // the next handler, in the end the system's, ends the program
}

class TemporaryRegistration {
 public:
  TemporaryRegistration() = default;
  ~TemporaryRegistration() { Release(); }
  TemporaryRegistration(const TemporaryRegistration&) = delete;
  TemporaryRegistration& operator=(const TemporaryRegistration&) = delete;

  // With every slot taken, or a path too long, the file is not covered.
  void Register(const std::wstring& path) {
    static std::once_flag installed;
    std::call_once(installed, [] { SetConsoleCtrlHandler(RemoveTemporariesOnConsoleEvent, TRUE); });
    if (path.size() >= std::size(TemporarySlot{}.path)) return;
    for (TemporarySlot& slot : temporaries) {
      int expected = 0;
      if (!slot.state.compare_exchange_strong(expected, 1)) continue;
      std::wmemcpy(slot.path, path.c_str(), path.size() + 1);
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
  TemporarySlot* slot_ = nullptr;
};

class WindowsPendingFile final : public detail::PendingFile {
 public:
  WindowsPendingFile(Destination destination, std::string path_utf8)
      : destination_(std::move(destination)), path_utf8_(std::move(path_utf8)) {}
  ~WindowsPendingFile() override {
    if (file_ != nullptr) std::fclose(file_);
    if (created_ && !committed_) DeleteFileW(temp_path_.c_str());
    registration_.Release();
  }

  // Never a file that exists; nobody else may read or write it while it is
  // written. Sharing deletion lets the console handler remove it while open.
  void Create() {
    const std::wstring folder = FolderOf(destination_.path);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      std::wstring candidate = folder + WideFromUtf8(detail::TemporaryName());
      registration_.Register(candidate);
      const HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        registration_.Release();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        throw CannotCreateFile(path_utf8_, WindowsErrorText(error));
      }
      temp_path_ = std::move(candidate);
      created_ = true;
      const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      if (descriptor < 0) {
        CloseHandle(handle);
        throw CannotCreateFile(path_utf8_, ErrnoText(EMFILE));
      }
      file_ = _fdopen(descriptor, "wb");
      if (file_ == nullptr) {
        _close(descriptor);
        throw CannotCreateFile(path_utf8_, ErrnoText(ENOMEM));
      }
      return;
    }
    throw CannotCreateFile(path_utf8_, WindowsErrorText(ERROR_FILE_EXISTS));
  }

  bool ReplacesOldData() const override { return destination_.exists && !destination_.empty; }

  std::FILE* File() override { return file_; }

  bool Finish(Durability durability) override {
    bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (written && durability == Durability::kSyncToDisk) {
      detail::CountDiskSync();
      written = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)))) != 0;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
  }

  void Commit(Durability) override {
    bool replaced = false;
    if (destination_.exists) {
      // Where the system's replacement does not carry them over itself.
      SetFileAttributesW(temp_path_.c_str(), destination_.attributes);
      replaced = ReplaceFileW(destination_.path.c_str(), temp_path_.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
      // Gone meanwhile: then it is a new name after all.
      if (!replaced && GetLastError() != ERROR_FILE_NOT_FOUND) Fail();
    }
    if (!replaced && !MoveFileExW(temp_path_.c_str(), destination_.path.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      Fail();
    }
    committed_ = true;
    registration_.Release();
  }

 private:
  [[noreturn]] void Fail() const { throw CannotCreateFile(path_utf8_, WindowsErrorText(GetLastError())); }

  Destination destination_;
  std::string path_utf8_;
  std::wstring temp_path_;
  std::FILE* file_ = nullptr;
  bool created_ = false;
  bool committed_ = false;
  TemporaryRegistration registration_;
};

}  // namespace

namespace detail {

void RemoveTemporaryFilesNow() {
  for (TemporarySlot& slot : temporaries) {
    if (slot.state.load() == 2) DeleteFileW(slot.path);
  }
}

std::unique_ptr<PendingFile> BeginReplacing(const Folder& folder, const std::string& path_utf8,
                                            const KeptSources* sources) {
  Destination destination = LocateDestination(folder, path_utf8);
  if (destination.exists) RefuseKeptSource(sources, ExistingFileId(Utf8FromWide(destination.path)), path_utf8);
  auto pending = std::make_unique<WindowsPendingFile>(std::move(destination), path_utf8);
  pending->Create();
  return pending;
}

// Fresh bits on every call: this runtime's random_device asks rand_s, the
// system's own random source, each time.
void SystemRandomBytes(std::span<std::uint8_t> bytes) {
  std::random_device source;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t value = source();
    for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k) bytes[i + k] = (value >> (8 * k)) & 0xFF;
  }
}

}  // namespace detail
}  // namespace mefa
