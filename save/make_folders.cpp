#include "save/make_folders.h"

#include <algorithm>

namespace mefa::detail {

std::vector<std::string> FolderParts(const std::string& relative) {
  std::vector<std::string> parts;
  for (std::size_t begin = 0; begin <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', begin), relative.size());
    std::string name = relative.substr(begin, end - begin);
    begin = end + 1;
    if (!name.empty() && name != "." && name != "..") parts.push_back(std::move(name));
  }
  return parts;
}

}  // namespace mefa::detail
