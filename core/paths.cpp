#include "core/paths.h"

#include <system_error>

namespace mefa {

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string AbsolutePathText(const std::string& path_utf8) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path_utf8), error);
  if (error) return path_utf8;
#ifdef _WIN32
  // As the platform's own full-path call does, ".." is resolved by text.
  return PathToUtf8(absolute.lexically_normal());
#else
  // "." and doubled separators go; ".." stays, since after a symbolic link
  // it does not name the folder that a textual resolution would give.
  std::filesystem::path cleaned = absolute.root_path();
  for (const std::filesystem::path& part : absolute.relative_path()) {
    if (part.empty() || part == ".") continue;
    cleaned /= part;
  }
  return PathToUtf8(cleaned);
#endif
}

bool IsFolderSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

namespace {

std::size_t LastSeparator(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsFolderSeparator(path[i - 1])) return i - 1;
  }
  return std::string::npos;
}

}  // namespace

std::string ExtensionOf(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '.') return path.substr(i - 1);
    if (IsFolderSeparator(c)) return {};
  }
  return {};
}

std::string FolderOf(const std::string& path) {
  const std::size_t last = LastSeparator(path);
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t last = LastSeparator(path);
  return last == std::string::npos ? path : path.substr(last + 1);
}

}  // namespace mefa
