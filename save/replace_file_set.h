// Files replaced as one set (the favicon set, the icon theme's folders):
// none is put in place before every one of them is checked and written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/folder.h"
#include "save/replace_file.h"

namespace mefa {
namespace detail {
struct WrittenFile;
}  // namespace detail

class FileSetReplacement {
 public:
  // No file of the set may replace one of `sources`.
  explicit FileSetReplacement(KeptSources sources);
  // Removes every new file not yet in place; the old files stay as they were.
  ~FileSetReplacement();
  FileSetReplacement(const FileSetReplacement&) = delete;
  FileSetReplacement& operator=(const FileSetReplacement&) = delete;

  // Checks the file `path_utf8` names in `folder` as ReplaceFileContents
  // does (what it is, where a link at it leads, whether the user may write
  // it, whether it is one of the sources) and writes the new file beside
  // it, on the disk where it will replace a file. Fails as the save does,
  // with CreateFailure or WriteFailure; the set can then no longer be put
  // in place.
  void Add(const Folder& folder, const std::string& path_utf8, std::span<const std::uint8_t> bytes);
  void Add(const Folder& folder, const std::string& path_utf8, const ContentsWriter& write_contents);

  // Puts the new files in their targets' places, in the order added. Only
  // the system refusing a rename after every check passed can stop it part
  // way (CreateFailure); the files not yet in place then stay as they were.
  void Commit();

 private:
  KeptSources sources_;
  std::vector<detail::WrittenFile> written_;
  bool failed_ = false;
};

}  // namespace mefa
