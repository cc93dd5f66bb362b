#include "cli/cli.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/allocator_tuning.h"
#include "core/paths.h"
#include "convert/convert_picture.h"
#include "convert/failure_text.h"

namespace mefa {
namespace {

constexpr std::string_view kProgramName = "mefa-pix-convert";

void PrintUsage(const TextOut& out) {
  out(std::string("Usage: ") + std::string(kProgramName) + " FILE...\n" +
      "Converts each picture (BMP, JPEG, GIF or PNG, at most 256 x 256 pixels) into a\n"
      "Windows .ico file beside it, with the same name and the extension .ico.\n"
      "The file's extension chooses the decoder and must be .bmp, .jpg, .gif or .png.\n"
      "\n"
      "Options:\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "  --         treat every later argument as a file name\n"
      "\n"
      "Paths are printed with control characters and bytes that are not UTF-8\n"
      "escaped (\\n, \\t, \\xHH; a backslash as \\\\), so each message stays on its line.\n"
      "\n"
      "Exit status: 0 when every file was converted, 1 when any was refused, of an\n"
      "unknown type, or failed, 2 on a usage error.\n");
}

// Length of the UTF-8 sequence at the start of `text`, or 0 when it is not
// a valid one (overlong forms, surrogates and values past U+10FFFF too).
std::size_t Utf8SequenceLength(std::string_view text) {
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
  return length;
}

void AppendHexEscape(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

// A message about one file as whole lines: the paths inside it escaped,
// the message's own CR LF a line break, any other control character
// escaped.
std::string MessageLines(std::string_view text, const std::vector<std::string>& paths) {
  std::string lines;
  for (std::size_t i = 0; i < text.size();) {
    const auto path = std::find_if(paths.begin(), paths.end(), [&](const std::string& candidate) {
      return !candidate.empty() && text.substr(i).starts_with(candidate);
    });
    if (path != paths.end()) {
      lines += EscapedPath(*path);
      i += path->size();
    } else if (text.substr(i).starts_with("\r\n")) {
      lines += '\n';
      i += 2;
    } else {
      const auto c = static_cast<unsigned char>(text[i++]);
      if (c >= 0x20 && c != 0x7F) {
        lines += static_cast<char>(c);
      } else {
        AppendHexEscape(lines, c);
      }
    }
  }
  return lines + "\n";
}

bool ConvertOne(const std::string& file, const TextOut& out, const TextOut& err, const Converter& convert) {
  const std::string path = AbsolutePathText(file);
  const std::vector<std::string> paths{path, OutputPathFor(path)};
  try {
    const ConversionResult result =
        convert(path, [&](const std::string& text) { out(MessageLines(text, paths)); });
    return result == ConversionResult::kConverted;
  } catch (...) {
    if (const auto message = FailureMessage(std::current_exception())) {
      err(std::string(kProgramName) + ": " + MessageLines(ErrorBoxText(*message), paths));
    }
  }
  return false;
}

}  // namespace

std::string EscapedPath(std::string_view path) {
  std::string escaped;
  escaped.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    const std::size_t length = Utf8SequenceLength(path.substr(i));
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

int RunConvertCli(const std::vector<std::string>& arguments, const TextOut& out, const TextOut& err,
                  const Converter& convert) {
  TuneAllocatorForPictures();
  std::vector<std::string> files;
  bool options_done = false;
  for (const std::string& argument : arguments) {
    if (!options_done && argument == "--") {
      options_done = true;
    } else if (!options_done && argument == "--help") {
      PrintUsage(out);
      return kExitAllConverted;
    } else if (!options_done && argument == "--version") {
      out(std::string(kProgramName) + " " + MEFA_VERSION + "\n");
      return kExitAllConverted;
    } else if (!options_done && argument.size() > 1 && argument[0] == '-') {
      err(std::string(kProgramName) + ": unknown option '" + EscapedPath(argument) + "'\n" + "Try '" +
          std::string(kProgramName) + " --help' for more information.\n");
      return kExitUsage;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    err(std::string(kProgramName) + ": no picture given\n" + "Usage: " + std::string(kProgramName) + " FILE...\n");
    return kExitUsage;
  }
  bool all_converted = true;
  for (const std::string& file : files) {
    if (!ConvertOne(file, out, err, convert)) all_converted = false;
  }
  return all_converted ? kExitAllConverted : kExitSomeNotConverted;
}

}  // namespace mefa
