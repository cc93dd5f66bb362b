#include "save/replace_file.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "core/failures.h"
#include "save/pending_file.h"
#include "save/replace_file_seam.h"

namespace mefa {
namespace detail {
namespace {

std::atomic<std::uint64_t> disk_syncs{0};

}  // namespace

void CountDiskSync() { disk_syncs.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t DiskSyncCount() { return disk_syncs.load(std::memory_order_relaxed); }

namespace {

std::atomic<bool> unnamed_temporary_files_allowed{true};

}  // namespace

// Fresh bits for every name: a generator seeded once would hand a forked
// process the same names as its parent.
std::string TemporaryName() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<std::uint8_t, 12> random{};
  SystemRandomBytes(random);
  std::string name = ".mefa-";
  for (const std::uint8_t byte : random) {
    name.push_back(kDigits[byte >> 4]);
    name.push_back(kDigits[byte & 15]);
  }
  return name + ".tmp";
}

bool UnnamedTemporaryFilesAllowed() { return unnamed_temporary_files_allowed.load(); }
void AllowUnnamedTemporaryFiles(bool allowed) { unnamed_temporary_files_allowed.store(allowed); }

std::size_t WriteAll(std::FILE* file, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), file);
}

WrittenFile WriteBeside(const Folder& folder, const std::string& path_utf8, const ContentsWriter& write_contents,
                        const FileWriter& write, Durability durability, const KeptSources* sources) {
  std::unique_ptr<PendingFile> pending = BeginReplacing(folder, path_utf8, sources);
  write_contents([&](std::span<const std::uint8_t> piece) {
    if (write(pending->File(), piece) != piece.size()) ThrowStreamWriteError();
  });
  // A new name is not synced: a crash can lose only the new file, never
  // anything the user had.
  const Durability effective = pending->ReplacesOldData() ? durability : Durability::kSkipDiskSync;
  if (!pending->Finish(effective)) ThrowStreamWriteError();
  return {std::move(pending), effective};
}

namespace {

void ReplaceInFolder(const Folder& folder, const std::string& path_utf8, const ContentsWriter& write_contents,
                     const FileWriter& write, Durability durability, const KeptSources* sources = nullptr) {
  const WrittenFile written = WriteBeside(folder, path_utf8, write_contents, write, durability, sources);
  written.file->Commit(written.durability);
}

ContentsWriter WriterOf(std::span<const std::uint8_t> bytes) {
  return [bytes](const ByteSink& out) { out(bytes); };
}

}  // namespace

void RefuseKeptSource(const KeptSources* sources, const std::optional<FileId>& target, const std::string& path_utf8) {
  if (sources == nullptr || !target) return;
  if (std::find(sources->files.begin(), sources->files.end(), *target) != sources->files.end()) {
    throw Failure(std::string(sources->refusal) + path_utf8);
  }
}

void ReplaceFileContentsWith(const std::string& path_utf8, std::span<const std::uint8_t> bytes,
                             const FileWriter& write, Durability durability) {
  ReplaceInFolder(Folder(path_utf8), path_utf8, WriterOf(bytes), write, durability);
}

void ReplaceFileContentsWith(const std::string& path_utf8, const ContentsWriter& write_contents,
                             const FileWriter& write, Durability durability) {
  ReplaceInFolder(Folder(path_utf8), path_utf8, write_contents, write, durability);
}

}  // namespace detail

void ReplaceFileContents(const std::string& path_utf8, std::span<const std::uint8_t> bytes) {
  ReplaceFileContents(Folder(path_utf8), path_utf8, bytes);
}

void ReplaceFileContents(const std::string& path_utf8, const ContentsWriter& write_contents) {
  ReplaceFileContents(Folder(path_utf8), path_utf8, write_contents);
}

void ReplaceFileContents(const Folder& folder, const std::string& path_utf8, std::span<const std::uint8_t> bytes) {
  detail::ReplaceInFolder(folder, path_utf8, detail::WriterOf(bytes), detail::WriteAll,
                          detail::Durability::kSyncToDisk);
}

void ReplaceFileContents(const Folder& folder, const std::string& path_utf8, const ContentsWriter& write_contents) {
  detail::ReplaceInFolder(folder, path_utf8, write_contents, detail::WriteAll, detail::Durability::kSyncToDisk);
}

void ReplaceFileContents(const Folder& folder, const std::string& path_utf8, std::span<const std::uint8_t> bytes,
                         const KeptSources& sources) {
  detail::ReplaceInFolder(folder, path_utf8, detail::WriterOf(bytes), detail::WriteAll,
                          detail::Durability::kSyncToDisk, &sources);
}

void ReplaceFileContents(const Folder& folder, const std::string& path_utf8, const ContentsWriter& write_contents,
                         const KeptSources& sources) {
  detail::ReplaceInFolder(folder, path_utf8, write_contents, detail::WriteAll, detail::Durability::kSyncToDisk,
                          &sources);
}

}  // namespace mefa
