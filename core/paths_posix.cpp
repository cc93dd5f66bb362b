#include "core/paths.h"

#include <system_error>

namespace mefa {

std::string AbsolutePathText(const std::string& path_utf8) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path_utf8), error);
  if (error) return path_utf8;
  // "." and doubled separators go; ".." stays, since after a symbolic link
  // it does not name the folder that a textual resolution would give.
  std::filesystem::path cleaned = absolute.root_path();
  for (const std::filesystem::path& part : absolute.relative_path()) {
    if (part.empty() || part == ".") continue;
    cleaned /= part;
  }
  return PathToUtf8(cleaned);
}

bool IsFolderSeparator(char c) { return c == '/'; }

}  // namespace mefa
