// Opening a picture file for reading: the part of FileSource that differs
// by platform (open_file_posix.cpp, open_file_windows.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/file_id.h"
#include "core/folder.h"

namespace mefa {

struct OpenedFile {
  std::FILE* file = nullptr;
  std::uint64_t size = 0;  // the open file's own
  FileId id;               // the open file's own
};

// Opens the regular file that `path_utf8` names in `folder` (found there by
// its last part; the whole path is for messages) for reading, in a way that
// cannot block on a FIFO or a device, and lets others read it meanwhile.
// Fails with OpenFailure ("Cannot open file "<path>". <reason>"), also for
// a folder, anything that is not a regular file, and a file larger than
// `max_bytes`.
OpenedFile OpenFileForReading(const Folder& folder, const std::string& path_utf8, std::uint64_t max_bytes);

void SeekFile(std::FILE* file, std::uint64_t position);

}  // namespace mefa
