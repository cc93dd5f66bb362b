#include <memory>

#include "core/folder_windows.h"
#include "core/paths.h"
#include "core/paths_windows.h"

namespace mefa {

Folder::Folder(const std::string& file_path_utf8) {
  const std::string folder = FolderOf(file_path_utf8);
  std::wstring path = SystemPath(folder.empty() ? std::string(".") : folder);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  native_ = std::make_shared<const Native>(Native{std::move(path), nullptr});
}

std::wstring SystemPathIn(const Folder& folder, const std::string& path_utf8) {
  const std::string name = FileNameOf(path_utf8);
  if (name.empty() || name == "." || name == "..") return SystemPath(path_utf8);
  return folder.native().path + WideFromUtf8(name);
}

}  // namespace mefa
