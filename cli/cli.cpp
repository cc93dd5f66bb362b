#include "cli/cli.h"

#include <string_view>

#include "core/allocator_tuning.h"
#include "core/paths.h"
#include "convert/convert_picture.h"
#include "convert/failure_text.h"

namespace mefa {
namespace {

constexpr std::string_view kProgramName = "mefa-pix-convert";

void PrintUsage(std::ostream& out) {
  out << "Usage: " << kProgramName << " FILE...\n"
      << "Converts each picture (BMP, JPEG, GIF or PNG, at most 256 x 256 pixels) into a\n"
      << "Windows .ico file beside it, with the same name and the extension .ico.\n"
      << "The file's extension chooses the decoder and must be .bmp, .jpg, .gif or .png.\n"
      << "\n"
      << "Options:\n"
      << "  --help     show this help and exit\n"
      << "  --version  show the version and exit\n"
      << "  --         treat every later argument as a file name\n"
      << "\n"
      << "Exit status: 0 when every file was converted, 1 when any was refused, of an\n"
      << "unknown type, or failed, 2 on a usage error.\n";
}

// The success text's CR LF becomes a plain line break on a terminal.
std::string WithNewlines(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

bool ConvertOne(const std::string& file, std::ostream& out, std::ostream& err, const Converter& convert) {
  try {
    const ConversionResult result =
        convert(AbsolutePathText(file), [&out](const std::string& text) { out << WithNewlines(text) << '\n'; });
    return result == ConversionResult::kConverted;
  } catch (...) {
    if (const auto message = FailureMessage(std::current_exception())) {
      err << kProgramName << ": " << WithNewlines(ErrorBoxText(*message)) << '\n';
    }
  }
  return false;
}

}  // namespace

int RunConvertCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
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
      out << kProgramName << " " << MEFA_VERSION << '\n';
      return kExitAllConverted;
    } else if (!options_done && argument.size() > 1 && argument[0] == '-') {
      err << kProgramName << ": unknown option '" << argument << "'\n"
          << "Try '" << kProgramName << " --help' for more information.\n";
      return kExitUsage;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    err << kProgramName << ": no picture given\n"
        << "Usage: " << kProgramName << " FILE...\n";
    return kExitUsage;
  }
  bool all_converted = true;
  for (const std::string& file : files) {
    out.flush();
    if (!ConvertOne(file, out, err, convert)) all_converted = false;
  }
  return all_converted ? kExitAllConverted : kExitSomeNotConverted;
}

}  // namespace mefa
