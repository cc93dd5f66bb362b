#include "save/replace_file_set.h"

#include <stdexcept>
#include <utility>

#include "save/pending_file.h"
#include "save/replace_file_seam.h"

namespace mefa {

FileSetReplacement::FileSetReplacement(KeptSources sources) : sources_(std::move(sources)) {}

FileSetReplacement::~FileSetReplacement() = default;

void FileSetReplacement::Add(const Folder& folder, const std::string& path_utf8, std::span<const std::uint8_t> bytes) {
  Add(folder, path_utf8, [bytes](const ByteSink& out) { out(bytes); });
}

void FileSetReplacement::Add(const Folder& folder, const std::string& path_utf8,
                             const ContentsWriter& write_contents) {
  try {
    written_.push_back(detail::WriteBeside(folder, path_utf8, write_contents, detail::WriteAll,
                                           detail::Durability::kSyncToDisk, &sources_));
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void FileSetReplacement::Commit() {
  // A set with a file missing must never replace the others.
  if (failed_) throw std::logic_error("a file of the set failed: the set cannot be put in place");
  for (detail::WrittenFile& file : written_) {
    file.file->Commit(file.durability);
    file.file.reset();
  }
  written_.clear();
}

}  // namespace mefa
