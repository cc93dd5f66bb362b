// The part of the save that differs by platform: a new file beside the
// target, then put in the target's place in one step. replace_file.cpp
// drives it; replace_file_posix.cpp and replace_file_windows.cpp build it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/file_id.h"
#include "core/folder.h"
#include "save/replace_file_seam.h"

namespace mefa::detail {

class PendingFile {
 public:
  virtual ~PendingFile() = default;  // removes the new file unless Commit succeeded
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Whether the target holds data a crash during the save could lose: an
  // existing file that is not empty.
  virtual bool ReplacesOldData() const = 0;
  // Where the contents go.
  virtual std::FILE* File() = 0;
  // Closes the file, its data on the disk; false when some of it may not
  // have arrived.
  virtual bool Finish(Durability durability) = 0;
  // Puts the finished file in the target's place. Fails with CreateFailure.
  virtual void Commit(Durability durability) = 0;
};

// Checks the target that `path_utf8` names in `folder` (what it is, where a
// link at it leads, whether the user may write it) and creates the new file
// beside it. Fails with CreateFailure, leaving nothing behind.
// Refuses a target that exists as one of `sources` (null: none kept).
void RefuseKeptSource(const KeptSources* sources, const std::optional<FileId>& target, const std::string& path_utf8);

// `sources` may be null: nothing to keep.
std::unique_ptr<PendingFile> BeginReplacing(const Folder& folder, const std::string& path_utf8,
                                            const KeptSources* sources);

// Begins replacing and writes the contents through `write`, then finishes
// the new file: everything but putting it in place. Returns the file and
// the durability its commit takes (no sync for a new name). A failure
// leaves nothing behind.
struct WrittenFile {
  std::unique_ptr<PendingFile> file;
  Durability durability;
};
WrittenFile WriteBeside(const Folder& folder, const std::string& path_utf8, const ContentsWriter& write_contents,
                        const FileWriter& write, Durability durability, const KeptSources* sources);

// A short name of fixed length for the new file, so that a name near the
// length limit can still be saved; 96 bits from the system's random source.
std::string TemporaryName();

// Fills `bytes` from the system's random source.
void SystemRandomBytes(std::span<std::uint8_t> bytes);

// Counts the syncs to the disk, so that tests can see which saves wait for one.
void CountDiskSync();

// False only while a test has turned unnamed temporary files off.
bool UnnamedTemporaryFilesAllowed();

}  // namespace mefa::detail
