#include "save/make_folders.h"

#include <memory>
#include <utility>

#include <windows.h>

#include "core/failures.h"
#include "core/folder_windows.h"
#include "core/paths.h"
#include "core/paths_windows.h"

namespace mefa {
namespace {

// The system has no calls relative to an open folder. Instead each folder
// on the way is held open without FILE_SHARE_DELETE: while it is, nobody
// can rename, move or remove it (nor, on NTFS, a folder above it), so the
// path's text keeps naming the folders that were checked.
class PinnedFolder {
 public:
  PinnedFolder(HANDLE handle, std::shared_ptr<const void> above) : handle_(handle), above_(std::move(above)) {}
  ~PinnedFolder() { CloseHandle(handle_); }
  PinnedFolder(const PinnedFolder&) = delete;
  PinnedFolder& operator=(const PinnedFolder&) = delete;

 private:
  HANDLE handle_;
  std::shared_ptr<const void> above_;
};

HANDLE OpenPinned(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

[[noreturn]] void FailFor(const std::string& path_utf8, DWORD error) {
  throw CannotCreateFile(path_utf8, WindowsErrorText(error));
}

// Symbolic links and junctions, not the reparse points that only store a
// file elsewhere (cloud files, deduplication).
bool IsLink(const FILE_ATTRIBUTE_TAG_INFO& entry) {
  return (entry.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(entry.ReparseTag);
}

// What the open handle is; where the system cannot give the tag, any
// reparse point counts as a link.
FILE_ATTRIBUTE_TAG_INFO EntryOf(HANDLE handle, const std::string& path_utf8) {
  FILE_ATTRIBUTE_TAG_INFO entry{};
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &entry, sizeof entry)) return entry;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) FailFor(path_utf8, GetLastError());
  return {information.dwFileAttributes, IO_REPARSE_TAG_SYMLINK};
}

// The path the system found, links resolved, so that it needs none of
// them again; the typed one where the system cannot say.
std::wstring FinalPath(HANDLE folder, const std::wstring& typed) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) break;
    if (length < path.size()) {
      path.resize(length);
      return path.starts_with(L"\\\\?\\") ? path : typed;
    }
    path.resize(length);
  }
  return typed;
}

std::wstring WithSeparator(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

}  // namespace

Folder MakeNamedFolder(const std::string& path_utf8) {
  // Each level from the top, so that the first one missing is made first.
  for (std::size_t end = path_utf8.find_first_of("/\\", 1);; end = path_utf8.find_first_of("/\\", end + 1)) {
    const std::string level = path_utf8.substr(0, end);
    const bool drive = level.size() == 2 && level[1] == ':';
    if (!level.empty() && !drive && level.back() != '/' && level.back() != '\\') {
      const std::wstring wide = SystemPath(level);
      if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        FailFor(level, GetLastError());
      }
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) FailFor(level, GetLastError());
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) FailFor(level, ERROR_DIRECTORY);
    }
    if (end == std::string::npos) break;
  }
  const std::wstring typed = SystemPath(path_utf8);
  const HANDLE handle = OpenPinned(typed, 0);
  if (handle == INVALID_HANDLE_VALUE) FailFor(path_utf8, GetLastError());
  auto pinned = std::make_shared<const PinnedFolder>(handle, nullptr);
  if ((EntryOf(handle, path_utf8).FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) FailFor(path_utf8, ERROR_DIRECTORY);
  return Folder(std::make_shared<const Folder::Native>(
      Folder::Native{WithSeparator(FinalPath(handle, typed)), std::move(pinned)}));
}

Folder MakeFoldersBelow(const Folder& base, const std::string& base_utf8, const std::string& relative) {
  std::wstring path = WithSeparator(base.native().path);
  std::shared_ptr<const void> pinned = base.native().pinned;
  std::string level = base_utf8;
  for (const std::string& name : detail::FolderParts(relative)) {
    level = JoinedPath(level, name);
    path += WideFromUtf8(name);
    // An existing name of any kind, a link included, stays as it is.
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      FailFor(level, GetLastError());
    }
    // The entry itself, never what a link there leads to.
    const HANDLE handle = OpenPinned(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) FailFor(level, GetLastError());
    pinned = std::make_shared<const PinnedFolder>(handle, std::move(pinned));
    const FILE_ATTRIBUTE_TAG_INFO entry = EntryOf(handle, level);
    if (IsLink(entry)) throw CannotCreateFile(level, kFolderLinkNotFollowed);
    if ((entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) FailFor(level, ERROR_DIRECTORY);
    path += L'\\';
  }
  return Folder(std::make_shared<const Folder::Native>(Folder::Native{std::move(path), std::move(pinned)}));
}

}  // namespace mefa
