#include "convert/printable_text.h"

#include <algorithm>
#include <cstdint>

#include "convert/convert_picture.h"

namespace mefa {
namespace {

// Characters that change how the text around them is shown, or show as
// nothing at all: with one, a name can pass for another name. The line and
// paragraph separators (U+2028, U+2029) break lines in a text box as CR LF
// does.
bool IsFormatCharacter(std::uint32_t value) {
  return (value >= 0x200B && value <= 0x200F) || (value >= 0x2028 && value <= 0x202E) ||
         (value >= 0x2066 && value <= 0x2069) || value == 0xFEFF;
}

// Length of the UTF-8 sequence at the start of `text` when it may be
// printed as it is, or 0 when its bytes must be escaped: not valid UTF-8
// (overlong forms, surrogates and values past U+10FFFF too), a C1 control
// character, a line or paragraph separator, or a bidirectional or
// invisible format character.
std::size_t PrintableSequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t value = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) return 0;
  // C1 control characters (U+0080 to U+009F) are escaped like C0 ones.
  if (value >= 0x80 && value <= 0x9F) return 0;
  if (IsFormatCharacter(value)) return 0;
  return length;
}

void AppendHexEscape(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

}  // namespace

std::string EscapedPath(std::string_view path) {
  std::string escaped;
  escaped.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    const std::size_t length = PrintableSequenceLength(path.substr(i));
    if (length > 1) {
      escaped.append(path.substr(i, length));
      i += length;
      continue;
    }
    ++i;
    switch (c) {
      case '\n': escaped += "\\n"; continue;
      case '\r': escaped += "\\r"; continue;
      case '\t': escaped += "\\t"; continue;
#ifndef _WIN32
      case '\\': escaped += "\\\\"; continue;
#endif
      default: break;
    }
    if (length == 1 && c >= 0x20 && c != 0x7F) {
      escaped += static_cast<char>(c);
    } else {
      AppendHexEscape(escaped, c);
    }
  }
  return escaped;
}

std::string PrintableMessage(std::string_view text, const std::vector<std::string>& paths,
                             std::string_view line_break) {
  std::string printable;
  for (std::size_t i = 0; i < text.size();) {
    const auto path = std::find_if(paths.begin(), paths.end(), [&](const std::string& candidate) {
      return !candidate.empty() && text.substr(i).starts_with(candidate);
    });
    if (path != paths.end()) {
      printable += EscapedPath(*path);
      i += path->size();
    } else if (text.substr(i).starts_with("\r\n")) {
      printable += line_break;
      i += 2;
    } else {
      const auto c = static_cast<unsigned char>(text[i++]);
      if (c >= 0x20 && c != 0x7F) {
        printable += static_cast<char>(c);
      } else {
        AppendHexEscape(printable, c);
      }
    }
  }
  return printable;
}

std::vector<std::string> PathsInMessagesAbout(const std::string& picture_path) {
  return {picture_path, OutputPathFor(picture_path)};
}

}  // namespace mefa
