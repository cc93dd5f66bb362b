#include "cli/cli.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/batch.h"
#include "cli/job_keys.h"
#include "core/allocator_tuning.h"
#include "core/paths.h"
#include "convert/app_icons.h"
#include "convert/convert_picture.h"
#include "convert/cursor_hotspot.h"
#include "convert/extract.h"
#include "convert/folder_set.h"
#include "convert/set_squares.h"
#include "convert/failure_text.h"
#include "convert/icon_from_sources.h"
#include "convert/icon_set.h"
#include "convert/list_icon.h"
#include "convert/web_and_desktop.h"
#include "convert/picture_kind.h"
#include "convert/printable_text.h"
#include "convert/version_text.h"
#include "core/failures.h"

namespace mefa {
namespace {

constexpr std::string_view kProgramName = "mefa-pix-convert";

void PrintUsage(const TextOut& out) {
  out(std::string("Usage: ") + std::string(kProgramName) + " [-j N] [--sizes LIST [--upscale]] FILE...\n" +
      "       " + std::string(kProgramName) + " --sizes LIST [--format ico|cur|icns] [FRAMING] FILE...\n" +
      "       " + std::string(kProgramName) + " --sizes LIST [--upscale] [FRAMING] -o ICON.ico|.cur|.icns SOURCE...\n" +
      "       " + std::string(kProgramName) + " --favicon DIR [FRAMING] SOURCE\n" +
      "       " + std::string(kProgramName) + " --hicolor DIR [--upscale] [FRAMING] SOURCE\n" +
      "       " + std::string(kProgramName) + " --iconset DIR [FRAMING] SOURCE\n" +
      "       " + std::string(kProgramName) + " --android DIR [--android-background PICTURE]\n" +
      "                        [--monochrome PICTURE] [FRAMING] SOURCE\n" +
      "       " + std::string(kProgramName) + " --ios DIR [--dark PICTURE] [--tinted PICTURE]\n" +
      "                        [--ios-all-sizes] [FRAMING] SOURCE\n" +
      "       " + std::string(kProgramName) + " --msix DIR [--light PICTURE] [FRAMING] SOURCE\n" +
      "       " + std::string(kProgramName) + " --list FILE.ico|FILE.exe|FILE.dll...\n" +
      "       " + std::string(kProgramName) + " --extract FILE.ico|FILE.exe|FILE.dll...\n"
      "Converts each picture (BMP, JPEG, GIF or PNG) into a Windows .ico file beside\n"
      "it, with the same name and the extension .ico. Without --sizes the icon holds\n"
      "one image at the picture's own size and depth, and pictures wider or taller\n"
      "than 256 pixels are refused.\n"
      "The file's extension chooses the decoder and must be .bmp, .jpg, .gif or .png.\n"
      "\n"
      "Options:\n"
      "  --sizes LIST  write one image per size: LIST is comma-separated sizes from\n"
      "                16 to 1024 (e.g. 16,32,48; above 256 for .icns only), or a\n"
      "                preset:\n"
      "                  windows = 16,20,24,32,40,48,64,96,256\n"
      "                  windows-all = 16,20,24,30,32,36,40,48,60,64,72,80,96,\n"
      "                          256 (every scale the Windows shell draws)\n"
      "                  minimal = 16,24,32,48,256\n"
      "                  favicon = 16,32,48\n"
      "                  mac     = 16,32,64,128,256,512,1024\n"
      "                  cursor  = 32,48,64,96,128\n"
      "                Pictures of any size up to 16384 pixels a side and 64\n"
      "                megapixels are fitted into each square, centred, the rest\n"
      "                transparent. Sizes larger than the picture are left out.\n"
      "                SVG and WebP pictures (any case of extension) make icon sets\n"
      "                only; an SVG is drawn directly at every size.\n"
      "  -o ICON.ico   with --sizes: write one icon from every SOURCE, in the form\n"
      "                its name ends in (.ico, .cur or .icns, any case). Each size\n"
      "                comes from a picture drawn at exactly that size (its\n"
      "                pixels as they are, among several sources), else the first\n"
      "                SVG, else the smallest larger picture, else (with --upscale)\n"
      "                the largest; the first named wins a tie. A source that\n"
      "                fails writes nothing. With one source, -o only names it.\n"
      "  --upscale     with --sizes: make the sizes larger than the picture too\n"
      "  --format FORM with --sizes and no -o: write ico (the default), cur or icns\n"
      "                beside each picture\n"
      "  --hotspot X,Y cursors: the pointer's hot pixel, in the (first) source\n"
      "                picture's own pixels, mapped to each size. Without it, a\n"
      "                source named NAME-hotspot-X,Y.png gives its own, the others\n"
      "                the first's (default 0,0)\n"
      "  --trim        with --sizes: cut away the picture's fully transparent\n"
      "                border first\n"
      "  --pad PERCENT with --sizes: leave 0 to 40 percent of each side transparent\n"
      "  --background COLOUR  with --sizes: fill the square behind the picture:\n"
      "                #rrggbb, #rrggbbaa or a CSS colour name\n"
      "  --favicon DIR write the web's favicon set into DIR (made when missing):\n"
      "                favicon.ico, icon.svg (from an SVG), apple-touch-icon.png,\n"
      "                icon-192.png, icon-512.png, icon-maskable-512.png and\n"
      "                site.webmanifest; prints the <link> lines for the page\n"
      "  --hicolor DIR write DIR/hicolor/SIZExSIZE/apps/NAME.png for 16, 22, 24, 32,\n"
      "                48, 64, 128, 256 (and 512 and scalable/apps/NAME.svg from an\n"
      "                SVG), NAME the source's name less its extension\n"
      "  --iconset DIR write DIR/NAME.iconset: icon_16x16.png ... icon_512x512@2x.png\n"
      "                (e.g. --iconset mac logo.svg)\n"
      "  --android DIR write an Android res/ tree (e.g. app/src/main/res): launcher\n"
      "                icons per density, square and round; the adaptive icon's\n"
      "                foreground (the picture in the 66 dp safe zone, or --pad's\n"
      "                margin), background (--background, white, or\n"
      "                --android-background PICTURE) and monochrome layers (the\n"
      "                foreground's shape, or --monochrome PICTURE's) and their XML;\n"
      "                ic_launcher-playstore.png (512, opaque)\n"
      "  --ios DIR     write DIR/AppIcon.appiconset (e.g. in Assets.xcassets):\n"
      "                Contents.json, the 1024 icon on --background (white), and\n"
      "                its dark (--dark PICTURE, else on transparent) and tinted\n"
      "                (--tinted PICTURE, else grey) appearances; --ios-all-sizes\n"
      "                adds the older 20 to 83.5 point icons\n"
      "  --msix DIR    write a Windows app package's DIR/Images: Square44x44Logo at\n"
      "                every target size, plated, unplated and light unplated\n"
      "                (--light PICTURE), and every tile and StoreLogo at scale 100,\n"
      "                125, 150, 200 and 400 (e.g. --msix package logo.svg)\n"
      "  FRAMING       any of --trim, --pad PERCENT, --background COLOUR\n"
      "  --list        list the images of each .ico file (size, bits per pixel,\n"
      "                BMP or PNG, bytes) and warn about what strict readers reject;\n"
      "                of a program (.exe, .dll, ...), each icon and cursor group\n"
      "  --extract     write each image of each .ico file beside it as an 8-bit RGBA\n"
      "                PNG named NAME-SIZE.png (NAME-SIZE-DEPTHbpp.png when two\n"
      "                share a size; a cursor's end in -hotspot-X,Y, which -o\n"
      "                reads back); transparency from alpha, else from the mask.\n"
      "                From a program (.exe, .dll, .cpl, .ocx, .scr, .mun; PE32 or\n"
      "                PE32+), each icon group as NAME-ID.ico and each cursor group\n"
      "                as NAME-ID.cur (e.g. --extract notepad.exe)\n"
      "  -j N, --jobs N  convert up to N files at once (1 to 256; default: one per\n"
      "                processor this program may use). The output is the same as\n"
      "                with -j 1: each file's lines together, in the files' order;\n"
      "                two names for the same icon are converted one after the other\n"
      "  --help        show this help and exit\n"
      "  --version     show the version and exit\n"
      "  --            treat every later argument as a file name\n"
      "\n"
      "Paths are printed with control characters and bytes that are not UTF-8\n" +
      std::string(kEscapedPathsHelp) +
      "\n"
      "Exit status: 0 when every file was converted (or listed), 1 when any was\n"
      "refused, of an unknown type, not an icon, or failed, or when standard output\n"
      "or error could not be written (\"write error: ...\"), 2 on a usage error.\n");
}

// A message about one file as whole lines: the paths inside it escaped,
// the message's own CR LF a line break, any other control character
// escaped.
std::string MessageLines(std::string_view text, const std::vector<std::string>& paths) {
  return PrintableMessage(text, paths, "\n") + "\n";
}

// Every source into one icon; the messages may name any of them.
// A request the files made impossible (a hotspot outside the picture) is
// the user's mistake: said like a usage error, and the run ends with 2.
void ReportBadRequest(const BadRequest& failure, const TextOut& err, std::atomic<bool>* bad_request) {
  err(std::string(kProgramName) + ": " + MessageLines(EscapedPath(failure.About()) + ": " + failure.Message(), {}));
  if (bad_request != nullptr) *bad_request = true;
}

bool ConvertSources(const std::vector<std::string>& files, const std::string& output, const IconSetRequest& request,
                    const TextOut& out, const TextOut& err, std::atomic<bool>* bad_request) {
  std::vector<std::string> paths;
  for (const std::string& file : files) paths.push_back(AbsolutePathText(file));
  const std::string output_path = AbsolutePathText(output);
  std::vector<std::string> named = paths;
  named.push_back(output_path);
  try {
    const ConversionResult result = ConvertSourcesToIcon(
        paths, output_path, request, [&](const std::string& text) { out(MessageLines(text, named)); });
    return result == ConversionResult::kConverted;
  } catch (const BadRequest& failure) {
    ReportBadRequest(failure, err, bad_request);
  } catch (...) {
    if (const auto message = FailureMessage(std::current_exception())) {
      err(std::string(kProgramName) + ": " + MessageLines(ErrorBoxText(*message), named));
    }
  }
  return false;
}

// `set_form`: the form of the set written beside the picture, whose name
// the messages may hold; none for the one-image icon.
bool ConvertOne(const std::string& file, const TextOut& out, const TextOut& err, const Converter& convert,
                std::optional<IconForm> set_form, std::atomic<bool>* bad_request) {
  const std::string path = AbsolutePathText(file);
  const std::vector<std::string> paths =
      set_form ? std::vector<std::string>{path, SetPathFor(path, *set_form)} : PathsInMessagesAbout(path);
  try {
    const ConversionResult result =
        convert(path, [&](const std::string& text) { out(MessageLines(text, paths)); });
    return result == ConversionResult::kConverted;
  } catch (const BadRequest& failure) {
    ReportBadRequest(failure, err, bad_request);
  } catch (...) {
    if (const auto message = FailureMessage(std::current_exception())) {
      err(std::string(kProgramName) + ": " + MessageLines(ErrorBoxText(*message), paths));
    }
  }
  return false;
}

}  // namespace

// A whole percent from 0 to kMaxPadPercent.
std::optional<int> ParsePercent(const std::string& text) {
  if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int percent = std::stoi(text);
  if (percent > kMaxPadPercent) return std::nullopt;
  return percent;
}

// 1 to 256 files at once; more would only hold more pictures in memory.
std::optional<unsigned> ParseJobCount(const std::string& text) {
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const unsigned count = static_cast<unsigned>(std::stoul(text));
  if (count < 1 || count > 256) return std::nullopt;
  return count;
}

int UsageError(const TextOut& err, const std::string& problem) {
  err(std::string(kProgramName) + ": " + problem + "\n" + "Try '" + std::string(kProgramName) +
      " --help' for more information.\n");
  return kExitUsage;
}

// The images of one .ico file, under its name.
bool ListOne(const std::string& file, const TextOut& out, const TextOut& err) {
  const std::string path = AbsolutePathText(file);
  try {
    // Read as listed, never whole: a listing holds a few megabytes at most.
    const std::vector<std::string> lines = ListIconFile(path);
    std::string text = EscapedPath(path) + ":\n";
    for (const std::string& line : lines) text += "  " + MessageLines(line, {});
    out(text);
    return true;
  } catch (...) {
    if (const auto message = FailureMessage(std::current_exception())) {
      err(std::string(kProgramName) + ": " + EscapedPath(path) + ": " + MessageLines(ErrorBoxText(*message), {path}));
    }
  }
  return false;
}

// Each image of one .ico file into a PNG beside it; a damaged image is
// reported and the rest still written.
bool ExtractOne(const std::string& file, const TextOut& out, const TextOut& err) {
  const std::string path = AbsolutePathText(file);
  const auto with_path = [&path](const std::vector<std::string>& paths) {
    std::vector<std::string> all{path};
    all.insert(all.end(), paths.begin(), paths.end());
    return all;
  };
  try {
    const ExtractionResult result = ExtractIcon(
        path, [&](const std::string& text, const std::vector<std::string>& paths) { out(MessageLines(text, with_path(paths))); },
        [&](const std::string& text, const std::vector<std::string>&) {
          err(std::string(kProgramName) + ": " + EscapedPath(path) + ": " + MessageLines(text, {path}));
        });
    if (result.not_taken != 0) {
      err(std::string(kProgramName) + ": " + EscapedPath(path) + ": " + std::to_string(result.not_taken) +
          " more entries not extracted\n");
    }
    return result.failed == 0 && result.not_taken == 0;
  } catch (...) {
    if (const auto message = FailureMessage(std::current_exception())) {
      err(std::string(kProgramName) + ": " + EscapedPath(path) + ": " + MessageLines(ErrorBoxText(*message), {path}));
    }
  }
  return false;
}

namespace {

// The form an option of the app platforms' forms belongs to.
std::string FormOfOption(const std::string& option) {
  if (option == "--android-background" || option == "--monochrome") return "--android";
  if (option == "--light") return "--msix";
  return "--ios";
}

// One of the app platforms' forms, its options checked: the exit status.
int RunPlatformForm(const std::pair<std::string, std::string>& platform, const AppIconRequest& asked,
                                   const std::vector<std::string>& options, const Framing& framing,
                                   const std::vector<std::string>& files, bool other_forms, const TextOut& out,
                                   const TextOut& err) {
  const std::string& option = platform.first;
  if (other_forms) {
    return UsageError(err, option + " chooses its own files: it does not go with --sizes, -o, --format, --hotspot, "
                                    "--upscale, --favicon, --hicolor, --list or --extract");
  }
  for (const std::string& given : options) {
    if (FormOfOption(given) != option) return UsageError(err, given + " goes with " + FormOfOption(given));
  }
  if (files.size() != 1) return UsageError(err, option + " takes one source picture");
  AppIconRequest request = asked;
  request.framing = framing;
  const std::string folder = AbsolutePathText(platform.second);
  const std::string source = AbsolutePathText(files.front());
  std::vector<std::string> named{source, folder};
  for (const auto* picture : {&request.android_background, &request.monochrome, &request.dark, &request.tinted,
                              &request.light}) {
    if (*picture) named.push_back(**picture);
  }
  try {
    const StatusSink status = [&](const std::string& text) { out(MessageLines(text, named)); };
    ConversionResult result = ConversionResult::kConverted;
    if (option == "--iconset") {
      // Before the folder's own path, which starts it.
      named.insert(named.begin(), PathInFolder(folder, NameLessExtension(source) + ".iconset"));
      result = WriteIconset(folder, source, request, status);
    } else if (option == "--android") {
      result = WriteAndroidRes(folder, source, request, status);
    } else if (option == "--ios") {
      result = WriteIosAppIcon(folder, source, request, status);
    } else {
      result = WriteMsixImages(folder, source, request, status);
    }
    return result == ConversionResult::kConverted ? kExitAllConverted : kExitSomeNotConverted;
  } catch (...) {
    if (const auto message = FailureMessage(std::current_exception())) {
      err(std::string(kProgramName) + ": " + MessageLines(ErrorBoxText(*message), named));
    }
  }
  return kExitSomeNotConverted;
}

}  // namespace

int RunConvertCli(const std::vector<std::string>& arguments, const TextOut& out, const TextOut& err,
                  const Converter& convert) {
  TuneAllocatorForPictures();
  std::vector<std::string> files;
  std::optional<std::vector<int>> sizes;
  std::optional<std::string> output;
  bool upscale = false;
  std::optional<IconForm> form;
  std::optional<Hotspot> hotspot;
  Framing framing;
  bool framed = false;
  bool list = false;
  bool extract = false;
  std::optional<std::string> favicon;
  std::optional<std::string> hicolor;
  // The app platforms' forms: the option, its folder.
  std::optional<std::pair<std::string, std::string>> platform;
  AppIconRequest app;
  std::vector<std::string> app_pictures_given;  // their options, for errors
  bool options_done = false;
  unsigned jobs = 0;  // 0: one per usable processor
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_done || argument.size() < 2 || argument[0] != '-') {
      files.push_back(argument);
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--help") {
      PrintUsage(out);
      return kExitAllConverted;
    } else if (argument == "--version") {
      out(VersionText(kProgramName));
      return kExitAllConverted;
    } else if (argument == "--sizes" || argument.starts_with("--sizes=")) {
      std::string list_text;
      if (argument == "--sizes") {
        if (i + 1 == arguments.size()) return UsageError(err, "--sizes needs a list of sizes");
        list_text = arguments[++i];
      } else {
        list_text = argument.substr(8);
      }
      sizes = ParseSizeList(list_text);
      if (!sizes) {
        return UsageError(err, "'" + EscapedPath(list_text) +
                                   "' is not a list of sizes from 16 to 1024 nor windows, windows-all, minimal, favicon, mac or cursor");
      }
    } else if (argument == "-j" || argument == "--jobs" || argument.starts_with("--jobs=") ||
               (argument.starts_with("-j") && argument.size() > 2)) {
      std::string count;
      if (argument == "-j" || argument == "--jobs") {
        if (i + 1 == arguments.size()) return UsageError(err, argument + " needs a number of files at once");
        count = arguments[++i];
      } else {
        count = argument.substr(argument.starts_with("--") ? 7 : 2);
      }
      const std::optional<unsigned> parsed = ParseJobCount(count);
      if (!parsed) return UsageError(err, "'" + EscapedPath(count) + "' is not a number of files at once from 1 to 256");
      jobs = *parsed;
    } else if (argument == "-o") {
      if (i + 1 == arguments.size()) return UsageError(err, "-o needs the name of the icon to write");
      output = arguments[++i];
    } else if (argument == "--upscale") {
      upscale = true;
    } else if (argument == "--favicon" || argument == "--hicolor") {
      if (i + 1 == arguments.size()) return UsageError(err, argument + " needs a folder");
      (argument == "--favicon" ? favicon : hicolor) = arguments[++i];
    } else if (argument == "--iconset" || argument == "--android" || argument == "--ios" || argument == "--msix") {
      if (i + 1 == arguments.size()) return UsageError(err, argument + " needs a folder");
      if (platform) return UsageError(err, platform->first + " does not go with " + argument);
      platform = std::make_pair(argument, arguments[++i]);
    } else if (argument == "--android-background" || argument == "--monochrome" || argument == "--dark" ||
               argument == "--tinted" || argument == "--light") {
      if (i + 1 == arguments.size()) return UsageError(err, argument + " needs a picture");
      std::optional<std::string>& picture = argument == "--android-background" ? app.android_background
                                            : argument == "--monochrome"       ? app.monochrome
                                            : argument == "--dark"             ? app.dark
                                            : argument == "--tinted"           ? app.tinted
                                                                               : app.light;
      picture = AbsolutePathText(arguments[++i]);
      app_pictures_given.push_back(argument);
    } else if (argument == "--ios-all-sizes") {
      app.ios_all_sizes = true;
      app_pictures_given.push_back(argument);
    } else if (argument == "--trim") {
      framing.trim = framed = true;
    } else if (argument == "--format" || argument == "--hotspot" || argument == "--pad" || argument == "--background") {
      if (i + 1 == arguments.size()) return UsageError(err, argument + " needs a value");
      const std::string& value = arguments[++i];
      const std::string quoted = "'" + EscapedPath(value) + "'";
      if (argument == "--format") {
        form = ParseForm(value);
        if (!form) return UsageError(err, quoted + " is not a form: ico, cur or icns");
      } else if (argument == "--hotspot") {
        hotspot = ParseHotspot(value);
        if (!hotspot) return UsageError(err, quoted + " is not a hotspot: X,Y in the picture's pixels (e.g. 3,2)");
      } else if (argument == "--pad") {
        const std::optional<int> percent = ParsePercent(value);
        if (!percent) return UsageError(err, quoted + " is not a margin: a whole percent from 0 to 40");
        framing.pad_percent = *percent;
        framed = true;
      } else {
        framing.background = ParseColour(value);
        if (!framing.background) {
          return UsageError(err, quoted + " is not a colour: #rrggbb, #rrggbbaa or a CSS colour name");
        }
        framed = true;
      }
    } else if (argument == "--list") {
      list = true;
    } else if (argument == "--extract") {
      extract = true;
    } else {
      return UsageError(err, "unknown option '" + EscapedPath(argument) + "'");
    }
  }
  if (platform) {
    const bool other_forms = favicon || hicolor || sizes || output || list || extract || form || hotspot || upscale;
    return RunPlatformForm(*platform, app, app_pictures_given, framing, files, other_forms, out, err);
  }
  if (!app_pictures_given.empty()) {
    return UsageError(err, app_pictures_given.front() + " goes with " + FormOfOption(app_pictures_given.front()));
  }
  if (favicon || hicolor) {
    const std::string option = favicon ? "--favicon" : "--hicolor";
    if (favicon && hicolor) return UsageError(err, "--favicon does not go with --hicolor");
    if (sizes || output || list || extract || form || hotspot) {
      return UsageError(err, option + " chooses its own files: it does not go with --sizes, -o, --format, --hotspot, --list or --extract");
    }
    if (upscale && favicon) return UsageError(err, "--favicon makes every size: --upscale is not needed");
    if (files.size() != 1) return UsageError(err, option + " takes one source picture");
    const IconSetRequest request{{}, upscale, IconForm::kIco, {}, framing};
    const std::string folder = AbsolutePathText(favicon ? *favicon : *hicolor);
    const std::string source = AbsolutePathText(files.front());
    const std::vector<std::string> named =
        favicon ? std::vector<std::string>{source, folder} : NamesInHicolorLines(folder, source);
    try {
      const StatusSink status = [&](const std::string& text) { out(MessageLines(text, named)); };
      const ConversionResult result = favicon ? WriteFaviconSet(folder, source, request, status)
                                              : WriteHicolorFolders(folder, source, request, status);
      return result == ConversionResult::kConverted ? kExitAllConverted : kExitSomeNotConverted;
    } catch (...) {
      if (const auto message = FailureMessage(std::current_exception())) {
        err(std::string(kProgramName) + ": " + MessageLines(ErrorBoxText(*message), named));
      }
    }
    return kExitSomeNotConverted;
  }
  if (upscale && !sizes) return UsageError(err, "--upscale goes with --sizes");
  if (framed && !sizes) {
    return UsageError(err, "--trim, --pad and --background go with --sizes, --favicon, --hicolor, --iconset, --android, "
                           "--ios or --msix");
  }
  if (form && !sizes) return UsageError(err, "--format goes with --sizes");
  if (form && output) return UsageError(err, "--format does not go with -o: the name's extension chooses the form");
  if (list && sizes) return UsageError(err, "--list does not go with --sizes");
  if (extract && (sizes || list || output)) return UsageError(err, "--extract does not go with --sizes, --list or -o");
  if (output && !sizes) return UsageError(err, "-o goes with --sizes");
  if (output && files.size() > kMaxSources) {
    return UsageError(err, "-o takes at most " + std::to_string(kMaxSources) + " sources");
  }
  if (output) {
    form = FormOfName(*output);
    if (!form) return UsageError(err, "-o names an .ico, .cur or .icns file, not '" + EscapedPath(*output) + "'");
  }
  const IconForm chosen_form = form.value_or(IconForm::kIco);
  if (hotspot && chosen_form != IconForm::kCur) return UsageError(err, "--hotspot goes with cursors (.cur)");
  if (sizes) {
    if (const std::optional<std::string> problem = SizesProblem(chosen_form, *sizes)) return UsageError(err, *problem);
  }
  if (files.empty()) {
    err(std::string(kProgramName) + ": no picture given\n" + "Usage: " + std::string(kProgramName) + " FILE...\n");
    return kExitUsage;
  }
  IconSetRequest request;
  if (sizes) request = IconSetRequest{*sizes, upscale, chosen_form, hotspot, framing};
  const auto bad_request = std::make_shared<std::atomic<bool>>(false);
  if (output) {
    const bool converted = ConvertSources(files, *output, request, out, err, bad_request.get());
    if (*bad_request) return kExitUsage;
    return converted ? kExitAllConverted : kExitSomeNotConverted;
  }
  Converter run = [convert](const std::string& path, const StatusSink& append_status) {
    if (!IsSetsOnlyPath(path)) return convert(path, append_status);
    append_status(std::string(kSetsOnlyText));
    return ConversionResult::kUnsupportedType;
  };
  if (sizes) {
    run = [request](const std::string& path, const StatusSink& append_status) {
      return ConvertSetBeside(path, request, append_status);
    };
  }
  std::vector<BatchJob> batch;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    const std::string path = AbsolutePathText(file);
    // Jobs on the same files, however they are named, run one after the
    // other in the order given.
    std::vector<std::string> keys = ReadFileKeys(path);
    const auto add_keys = [&keys](const std::vector<std::string>& more) { keys.insert(keys.end(), more.begin(), more.end()); };
    if (list) {
      batch.push_back({{}, [file](const TextOut& o, const TextOut& e) { return ListOne(file, o, e); }});
    } else if (extract) {
      add_keys(WrittenFamilyKeys(PathLessExtension(path)));
      batch.push_back({keys, [file](const TextOut& o, const TextOut& e) { return ExtractOne(file, o, e); }});
    } else {
      add_keys(WrittenFileKeys(sizes ? SetPathFor(path, chosen_form) : OutputPathFor(path)));
      const std::optional<IconForm> set_form = sizes ? std::optional<IconForm>(chosen_form) : std::nullopt;
      batch.push_back({keys, [file, &run, set_form, bad_request](const TextOut& o, const TextOut& e) {
                         return ConvertOne(file, o, e, run, set_form, bad_request.get());
                       }});
    }
  }
  const bool all_converted = RunBatch(batch, jobs != 0 ? jobs : UsableProcessorCount(), out, err);
  if (*bad_request) return kExitUsage;
  return all_converted ? kExitAllConverted : kExitSomeNotConverted;
}

int RunConvertCliOnConsole(const std::vector<std::string>& arguments, const ConsoleWriter& write_out,
                           const ConsoleWriter& write_err, const Converter& convert) {
  // Status lines lost to a full disk or a closed pipe must not pass for a
  // clean run. The conversions go on: the icons are the job.
  std::optional<std::string> write_failure;
  const auto stream = [&write_failure](const ConsoleWriter& write, bool& failed) {
    return [&write_failure, &write, &failed](std::string_view text) {
      if (failed) return;
      const ConsoleWrite result = write(text);
      if (result.complete) return;
      failed = true;
      if (!write_failure) write_failure = result.system_text;
    };
  };
  bool out_failed = false;
  bool err_failed = false;
  const int status = RunConvertCli(arguments, stream(write_out, out_failed), stream(write_err, err_failed), convert);
  if (!write_failure) return status;
  write_err(std::string(kProgramName) + ": write error: " + *write_failure + "\n");
  return status == kExitAllConverted ? kExitSomeNotConverted : status;
}

}  // namespace mefa
