// The part of the save that differs by platform: a new file beside the
// target, then put in the target's place in one step. replace_file.cpp
// drives it; replace_file_posix.cpp and replace_file_windows.cpp build it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "icon/replace_file_seam.h"

namespace mefa::detail {

class PendingFile {
 public:
  virtual ~PendingFile() = default;  // removes the new file unless Commit succeeded
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Where the contents go.
  virtual std::FILE* File() = 0;
  // Closes the file, its data on the disk; false when some of it may not
  // have arrived.
  virtual bool Finish(Durability durability) = 0;
  // Puts the finished file in the target's place. Fails with CreateFailure.
  virtual void Commit(Durability durability) = 0;
};

// Checks the target (what it is, where a link at it leads, whether the user
// may write it) and creates the new file beside it. Fails with
// CreateFailure, leaving nothing behind.
std::unique_ptr<PendingFile> BeginReplacing(const std::string& path_utf8);

// A short name of fixed length for the new file, so that a name near the
// length limit can still be saved.
std::string TemporaryName();

}  // namespace mefa::detail
