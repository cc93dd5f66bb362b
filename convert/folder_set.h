// Writing a set of loose files into one folder: every folder form (the
// favicon set, the icon theme, the app platforms' trees) goes through here,
// so what keeps one of them inside its folder keeps them all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/file_id.h"

namespace mefa {

// One file of a set: where it goes below the set's folder ('/' between the
// parts, never "." or ".."), and its bytes.
struct SetFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// `folder` and the relative path as one path, in the platform's own
// separators.
std::string PathInFolder(const std::string& folder, const std::string& relative);

// Writes each file, in order, into `folder`, making it and the folders on
// each file's path when missing; every file through the safe save, and
// none may replace one of `sources` (refused with kIconWouldReplaceSource).
// Fails as MakeFolders and ReplaceFileContents do.
void WriteFolderSet(const std::string& folder, std::span<const SetFile> files, const std::vector<FileId>& sources);

}  // namespace mefa
