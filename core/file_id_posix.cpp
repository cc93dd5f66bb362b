#include <cwctype>
#include <locale.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_id.h"
#include "core/paths.h"

namespace mefa {
namespace {

FileId IdOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Decodes one UTF-8 sequence; a byte that starts none stands for itself.
char32_t NextCodePoint(const std::string& text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length <= 1 || i + length > text.size()) {
    ++i;
    return lead;
  }
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return lead;
    }
    value = (value << 6) | (next & 0x3F);
  }
  i += length;
  return value;
}

}  // namespace

std::optional<FileId> ExistingFileId(const std::string& path_utf8) {
  struct stat status {};
  if (path_utf8.empty() || stat(PathFromUtf8(path_utf8).c_str(), &status) != 0) return std::nullopt;
  return IdOf(status);
}

std::optional<FileId> FolderIdOf(const std::string& path_utf8) {
  const std::string folder = FolderOf(path_utf8);
  struct stat status {};
  if (stat(folder.empty() ? "." : PathFromUtf8(folder).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return std::nullopt;
  }
  return IdOf(status);
}

// Upper case, as Windows and case-folding Linux folders compare names; the
// folded text need not be valid UTF-8, only the same for names that match.
std::string FoldedName(const std::string& name_utf8) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string folded;
  folded.reserve(name_utf8.size());
  for (std::size_t i = 0; i < name_utf8.size();) {
    char32_t value = NextCodePoint(name_utf8, i);
    if (value >= 'a' && value <= 'z') {
      value -= 'a' - 'A';
    } else if (value >= 0x80 && unicode != static_cast<locale_t>(0)) {
      value = static_cast<char32_t>(towupper_l(static_cast<wint_t>(value), unicode));
    }
    folded += std::to_string(static_cast<std::uint32_t>(value)) + ",";
  }
  return folded;
}

}  // namespace mefa
