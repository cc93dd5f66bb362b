#include <windows.h>

#include "core/file_id.h"
#include "core/paths.h"
#include "core/paths_windows.h"

namespace mefa {
namespace {

// Links are followed, as opening the name for reading would.
std::optional<FileId> IdOfPath(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return FileId{information.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace

std::optional<FileId> ExistingFileId(const std::string& path_utf8) {
  if (path_utf8.empty()) return std::nullopt;
  return IdOfPath(SystemPath(path_utf8));
}

std::optional<FileId> FolderIdOf(const std::string& path_utf8) {
  const std::string folder = FolderOf(path_utf8);
  return IdOfPath(SystemPath(folder.empty() ? std::string(".") : folder));
}

// The system's own upper-casing, which is how its file systems compare.
std::string FoldedName(const std::string& name_utf8) {
  std::wstring wide = WideFromUtf8(name_utf8);
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return Utf8FromWide(wide);
}

}  // namespace mefa
