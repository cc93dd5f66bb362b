// What the file system knows a file or folder by, whatever name reached
// it: two names are the same file exactly when their ids are equal.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace mefa {

struct FileId {
  std::uint64_t volume = 0;  // device; on Windows the volume serial number
  std::uint64_t file = 0;    // inode; on Windows the file index
  auto operator<=>(const FileId&) const = default;
};

std::string FileIdText(const FileId& id);

// The file `path_utf8` names now, links followed by the system; nothing
// when it does not exist or cannot be reached.
std::optional<FileId> ExistingFileId(const std::string& path_utf8);

// The folder part of `path_utf8` (the current folder when it has none), as
// the system resolves it; nothing when it cannot be opened.
std::optional<FileId> FolderIdOf(const std::string& path_utf8);

// The name as a case-insensitive file system compares it. Folded
// everywhere: it only decides which jobs may not run at once, and one
// serialised needlessly costs time, never a different result.
std::string FoldedName(const std::string& name_utf8);

}  // namespace mefa
