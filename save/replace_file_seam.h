// The file replacement with its write step exchangeable, so that tests can
// make the disk run full. The program itself calls ReplaceFileContents.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "save/replace_file.h"

namespace mefa::detail {

// Writes the bytes to an open file; returns how many arrived.
using FileWriter = std::function<std::size_t(std::FILE* file, std::span<const std::uint8_t> bytes)>;

std::size_t WriteAll(std::FILE* file, std::span<const std::uint8_t> bytes);

// kSkipDiskSync exists only so that the benchmark can price the syncs.
enum class Durability { kSyncToDisk, kSkipDiskSync };

void ReplaceFileContentsWith(const std::string& path_utf8, std::span<const std::uint8_t> bytes,
                             const FileWriter& write, Durability durability = Durability::kSyncToDisk);
void ReplaceFileContentsWith(const std::string& path_utf8, const ContentsWriter& write_contents,
                             const FileWriter& write, Durability durability = Durability::kSyncToDisk);

// How many times the save has waited for the disk, files and folders alike.
std::uint64_t DiskSyncCount();

// Windows: what the console handler does on Ctrl-C, Ctrl-Break or close,
// removing the new files of saves under way; tests call it directly.
void RemoveTemporaryFilesNow();

// Where the file system offers them, the new file has no name until just
// before it replaces the target; tests turn that off to see the named path.
void AllowUnnamedTemporaryFiles(bool allowed);

}  // namespace mefa::detail
