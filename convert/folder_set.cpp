#include "convert/folder_set.h"

#include <filesystem>

#include "core/folder.h"
#include "core/paths.h"
#include "save/make_folders.h"
#include "save/replace_file.h"
#include "save/replace_file_set.h"

namespace mefa {

std::string PathInFolder(const std::string& folder, const std::string& relative) {
  // The platform's own separators, so a printed path reads as one name.
  std::filesystem::path path = PathFromUtf8(folder) / PathFromUtf8(relative);
  return PathToUtf8(path.make_preferred());
}

void WriteFolderSet(const std::string& folder, std::span<const SetFile> files, const std::vector<FileId>& sources) {
  const Folder top = MakeNamedFolder(folder);
  FileSetReplacement set(KeptSources{sources, kIconWouldReplaceSource});
  for (const SetFile& file : files) {
    const std::size_t last = file.path.rfind('/');
    const std::string path = PathInFolder(folder, file.path);
    if (last == std::string::npos) {
      set.Add(top, path, file.bytes);
    } else {
      set.Add(MakeFoldersBelow(top, folder, file.path.substr(0, last)), path, file.bytes);
    }
  }
  set.Commit();
}

}  // namespace mefa
