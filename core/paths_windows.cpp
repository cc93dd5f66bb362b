#include "core/paths_windows.h"

#include <cstdint>

#include <windows.h>

#include "core/failures.h"
#include "core/paths.h"

namespace mefa {
namespace {

// Decodes one UTF-8 sequence, surrogates included. Names arrive from the
// system as UTF-16, so a byte that starts no valid sequence never comes
// from it; such a byte is taken as the Latin-1 character of its value.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || i + length > text.size()) {
    ++i;
    return lead;
  }
  char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return lead;
    }
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return value;
}

void AppendUtf8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  for (int attempt = 0; attempt < 3 && size > 0; ++attempt) {
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0) break;
    if (length < size) {
      full.resize(length);
      return full;
    }
    size = length;
  }
  return path;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and the superscript digits), with
// any extension and trailing blanks or points.
bool IsDeviceName(const std::string& name) {
  std::string stem = UpperAscii(name.substr(0, name.find('.')));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$") {
    return true;
  }
  if (stem.size() < 4 || (stem.substr(0, 3) != "COM" && stem.substr(0, 3) != "LPT")) return false;
  const std::string digit = stem.substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}

std::size_t LastSlash(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::optional<std::string_view> ReservedNameProblem(const std::string& path_utf8) {
  std::string_view rest = path_utf8;
  if (rest.starts_with("\\\\?\\") || rest.starts_with("\\\\.\\")) rest.remove_prefix(4);
  if (rest.size() >= 2 && rest[1] == ':' && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    rest.remove_prefix(2);
  }
  if (rest.find(':') != std::string_view::npos) return kStreamName;
  if (path_utf8.starts_with("\\\\.\\") || IsDeviceName(path_utf8.substr(LastSlash(path_utf8)))) return kDeviceName;
  return std::nullopt;
}

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t value = NextCodePoint(text, i);
    if (value >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(value);
    }
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t value = text[i];
    const bool high = value >= 0xD800 && value <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      value = 0x10000 + ((value - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    AppendUtf8(utf8, value);
  }
  return utf8;
}

std::wstring SystemPath(const std::string& path_utf8) {
  const std::wstring full = FullPath(WideFromUtf8(path_utf8));
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string WindowsErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? Utf8FromWide(std::wstring_view(buffer, length)) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  return TrimmedSystemText(std::move(text));
}

// As the system's own full-path call does, "." and ".." are resolved by text.
// A device name stays a name in its folder, so that messages show what was
// typed, and the open refuses it.
std::string AbsolutePathText(const std::string& path_utf8) {
  if (path_utf8.empty()) return path_utf8;
  const std::wstring full = FullPath(WideFromUtf8(path_utf8));
  if (!full.starts_with(L"\\\\.\\") || path_utf8.starts_with("\\\\.\\")) return Utf8FromWide(full);
  const std::size_t name = LastSlash(path_utf8);
  const std::wstring folder = FullPath(WideFromUtf8(name == 0 ? std::string(".") : path_utf8.substr(0, name)));
  return Utf8FromWide(folder) + (folder.ends_with(L'\\') ? "" : "\\") + path_utf8.substr(name);
}

bool IsFolderSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace mefa
