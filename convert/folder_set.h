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

// Writes each file into `folder`, making it and the folders on each file's
// path when missing. `folder` is resolved as the user typed it; below it
// every folder is made and opened one part at a time from the one above
// (MakeFoldersBelow). Every file is checked as the safe save checks one,
// none may replace one of `sources` (kIconWouldReplaceSource), and none is
// put in place before every one is written: a failure leaves the old set
// whole. Fails as MakeFoldersBelow and FileSetReplacement do.
void WriteFolderSet(const std::string& folder, std::span<const SetFile> files, const std::vector<FileId>& sources);

}  // namespace mefa
