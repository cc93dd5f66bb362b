#include "icon/replace_file.h"

#include <cerrno>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#endif

#ifndef _WIN32
#include <unistd.h>
#endif

#include "icon/replace_file_seam.h"
#include "core/failures.h"
#include "core/paths.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;

int ErrnoOf(const std::error_code& error) { return error.default_error_condition().value(); }


// The file the path names, links followed, so that a link stays a link and
// the file behind it gets the new contents.
fs::path ResolveLinks(const std::string& path_utf8) {
  std::error_code error;
  fs::path path = fs::absolute(PathFromUtf8(path_utf8), error);
  if (error) throw CannotCreateFile(path_utf8, ErrnoOf(error));
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path link_target = fs::read_symlink(path, error);
    if (error) throw CannotCreateFile(path_utf8, ErrnoOf(error));
    path = link_target.is_absolute() ? link_target : path.parent_path() / link_target;
  }
  throw CannotCreateFile(path_utf8, ELOOP);
}

bool MayWrite(const fs::path& target) {
#ifdef _WIN32
  return _waccess(target.c_str(), 2) == 0;
#else
  return access(target.c_str(), W_OK) == 0;
#endif
}

// A file the user may not write is refused, as opening it for writing
// would be, even where renaming over it would work: a read-only file (no
// write bits, which stops even an administrator), or one this user lacks
// write access to in a folder they can write.
void RefuseReadOnlyTarget(const fs::path& target, const std::string& path_utf8) {
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (error || !fs::exists(status)) return;
  constexpr fs::perms kWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if ((status.permissions() & kWriteBits) == fs::perms::none || !MayWrite(target)) {
    throw CannotCreateFile(path_utf8, EACCES);
  }
}

std::FILE* OpenNewFileExclusively(const fs::path& path) {
#ifdef _WIN32
  int descriptor = -1;
  if (_wsopen_s(&descriptor, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYRW,
                _S_IREAD | _S_IWRITE) != 0) {
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "wb");
  if (!file) _close(descriptor);
  return file;
#else
  return std::fopen(path.c_str(), "wbx");
#endif
}

std::string RandomSuffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t value = generator();
  std::string suffix;
  for (int i = 0; i < 12; ++i, value >>= 4) suffix.push_back(kDigits[value & 15]);
  return suffix;
}

// The new file beside the target. Unless it is committed (renamed over the
// target), it is closed and removed when it goes, on every failure path.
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

  const fs::path& Path() const { return path_; }
  std::FILE* File() const { return file_; }
  // Flushes and closes; false when either fails.
  bool Close() {
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed;
  }
  void Commit() { committed_ = true; }

 private:
  fs::path path_;
  std::FILE* file_;
  bool committed_ = false;
};

// Made with the permissions any new file gets; never a file that exists.
TempFile CreateTempFileBeside(const fs::path& target, const std::string& path_utf8) {
  const fs::path folder = target.parent_path();
  // A short name of fixed length, so that a name near the length limit can
  // still be saved.
  const std::string stem = ".mefa-";
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    fs::path candidate = folder / PathFromUtf8(stem + RandomSuffix() + ".tmp");
    errno = 0;
    if (std::FILE* file = OpenNewFileExclusively(candidate)) {
      return TempFile(std::move(candidate), file);
    }
    if (errno != EEXIST) throw CannotCreateFile(path_utf8, errno != 0 ? errno : EIO);
  }
  throw CannotCreateFile(path_utf8, EEXIST);
}

// A replaced file keeps the permissions its user gave it, as it would if it
// had been rewritten in place.
void KeepPermissionsOf(const fs::path& target, const fs::path& replacement) {
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (error || !fs::exists(status)) return;
  fs::permissions(replacement, status.permissions(), fs::perm_options::replace, error);
}

}  // namespace

namespace detail {

std::size_t WriteAll(std::FILE* file, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), file);
}

void ReplaceFileContentsWith(const std::string& path_utf8, std::span<const std::uint8_t> bytes,
                             const FileWriter& write) {
  const fs::path target = ResolveLinks(path_utf8);
  RefuseReadOnlyTarget(target, path_utf8);
  TempFile temp = CreateTempFileBeside(target, path_utf8);
  if (write(temp.File(), bytes) != bytes.size()) ThrowStreamWriteError();
  if (!temp.Close()) ThrowStreamWriteError();
  KeepPermissionsOf(target, temp.Path());

  std::error_code error;
  fs::rename(temp.Path(), target, error);
  if (error) throw CannotCreateFile(path_utf8, ErrnoOf(error));
  temp.Commit();
}

}  // namespace detail

void ReplaceFileContents(const std::string& path_utf8, std::span<const std::uint8_t> bytes) {
  detail::ReplaceFileContentsWith(path_utf8, bytes, detail::WriteAll);
}

}  // namespace mefa
