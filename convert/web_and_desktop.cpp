#include "convert/web_and_desktop.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "convert/folder_set.h"
#include "convert/icon_from_sources.h"
#include "convert/icon_set.h"
#include "convert/master.h"
#include "convert/set_squares.h"
#include "core/paths.h"
#include "icon/icon_set_writer.h"
#include "scale/framing.h"

namespace mefa {
namespace {

constexpr int kAppleTouchSide = 180;
constexpr int kDefaultAppleTouchPad = 10;

std::string Manifest(bool with_svg) {
  std::string icons;
  const auto add = [&icons](const std::string& entry) { icons += (icons.empty() ? "\n    " : ",\n    ") + entry; };
  if (with_svg) add(R"({"src": "icon.svg", "sizes": "any", "type": "image/svg+xml", "purpose": "any"})");
  add(R"({"src": "icon-192.png", "sizes": "192x192", "type": "image/png", "purpose": "any"})");
  add(R"({"src": "icon-512.png", "sizes": "512x512", "type": "image/png", "purpose": "any"})");
  add(R"({"src": "icon-maskable-512.png", "sizes": "512x512", "type": "image/png", "purpose": "maskable"})");
  return "{\n  \"icons\": [" + icons + "\n  ]\n}\n";
}

// Why the SVG master may not be published as it is, or nothing when it
// may: a browser opening the file from a site runs its scripting in that
// site's own origin. The drawn PNGs are published either way.
std::optional<std::string> WhyNoSvgCopy(const Master& master) {
  const auto holds = [](const char* what) { return std::string("the SVG holds scripting (") + what + ")"; };
  switch (master.Scripting()) {
    case SvgScripting::kNone: return std::nullopt;
    case SvgScripting::kScriptElement: return holds("a script element");
    case SvgScripting::kEventAttribute: return holds("an event attribute");
    case SvgScripting::kScriptLink: return holds("a javascript: link");
    case SvgScripting::kForeignObject: return holds("a foreignObject element");
    case SvgScripting::kHtmlElement: return holds("an HTML element");
    case SvgScripting::kStyleSheet: return holds("an xml-stylesheet instruction");
    case SvgScripting::kCannotBeChecked: break;
  }
  return "the SVG cannot be checked for scripting";
}

}  // namespace

std::vector<std::string> FaviconLinkLines(bool with_svg) {
  std::vector<std::string> lines{R"(<link rel="icon" href="/favicon.ico" sizes="32x32">)"};
  if (with_svg) lines.push_back(R"(<link rel="icon" href="/icon.svg" type="image/svg+xml">)");
  lines.push_back(R"(<link rel="apple-touch-icon" href="/apple-touch-icon.png">)");
  lines.push_back(R"(<link rel="manifest" href="/site.webmanifest">)");
  return lines;
}

int MaskableInnerSide(int side) { return static_cast<int>(std::floor(side * 0.4 * std::sqrt(2.0))); }

ConversionResult WriteFaviconSet(const std::string& folder, const std::string& source_path,
                                 const IconSetRequest& request, const StatusSink& append_status) {
  const Framing& framing = request.framing;
  const std::vector<int> ico_sizes{16, 32, 48};
  std::vector<Output> ico;
  for (const int size : ico_sizes) ico.push_back(FramedOutput(size, framing));
  Output touch = FramedOutput(kAppleTouchSide, Framing{false, framing.pad_percent == 0 ? kDefaultAppleTouchPad : framing.pad_percent, {}});
  touch.background = Opaque(framing.background);
  const Output icon192 = FramedOutput(192, framing);
  const Output icon512 = FramedOutput(512, framing);
  const Output maskable{512, std::min(MaskableInnerSide(512), icon512.inner), Opaque(framing.background)};

  std::vector<int> sides{icon512.inner, maskable.inner, icon192.inner, touch.inner};
  for (const Output& output : ico) sides.push_back(output.inner);
  std::optional<ConversionResult> refusal;
  const std::unique_ptr<Master> master =
      Master::Read(source_path, sides, framing.trim, append_status, refusal, /*check_scripting=*/true);
  if (!master) return *refusal;
  const std::optional<std::string> no_svg_copy = master->IsSvg() ? WhyNoSvgCopy(*master) : std::nullopt;
  const bool with_svg = master->IsSvg() && !no_svg_copy;
  if (no_svg_copy) append_status("Left out, as " + *no_svg_copy + ": icon.svg.");
  SayEnlarged(*master, {16, 32, 48, 180, 192, 512}, append_status);

  // Largest first: the fitter then reads the picture once.
  const std::vector<std::uint8_t> large = EncodePngEntry(Make(*master, icon512));
  const std::vector<std::uint8_t> mask = EncodePngEntry(Make(*master, maskable));
  const std::vector<std::uint8_t> medium = EncodePngEntry(Make(*master, icon192));
  const std::vector<std::uint8_t> apple = EncodePngEntry(Make(*master, touch));
  std::vector<Picture> entries;
  for (auto output = ico.rbegin(); output != ico.rend(); ++output) entries.push_back(Make(*master, *output));

  std::vector<SetFile> files{{"favicon.ico", WriteIconSet(entries)}};
  if (with_svg) files.push_back({"icon.svg", master->Document()});
  files.push_back({"apple-touch-icon.png", apple});
  files.push_back({"icon-192.png", medium});
  files.push_back({"icon-512.png", large});
  files.push_back({"icon-maskable-512.png", mask});
  files.push_back({"site.webmanifest", TextFileBytes(Manifest(with_svg))});
  WriteFolderSet(folder, files, {master->Id()});

  std::string names;
  for (const SetFile& file : files) names += (names.empty() ? "" : ", ") + file.path;
  append_status("The favicon set is saved in: " + folder + " (" + names + ").");
  append_status("For the page's <head>:");
  for (const std::string& line : FaviconLinkLines(with_svg)) append_status(line);
  return ConversionResult::kConverted;
}


std::vector<std::string> NamesInHicolorLines(const std::string& folder, const std::string& source_path) {
  const std::string name = NameLessExtension(source_path);
  return {source_path, folder, name + ".png", name + ".svg"};
}

std::vector<int> HicolorSizes(bool svg) {
  std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256};
  if (svg) sizes.push_back(512);
  return sizes;
}

ConversionResult WriteHicolorFolders(const std::string& folder, const std::string& source_path,
                                     const IconSetRequest& request, const StatusSink& append_status) {
  const bool svg = IsSvgPath(source_path);
  std::vector<int> sizes = HicolorSizes(svg);
  std::vector<int> sides;
  for (const int size : sizes) sides.push_back(FramedOutput(size, request.framing).inner);
  std::optional<ConversionResult> refusal;
  const std::unique_ptr<Master> master =
      Master::Read(source_path, sides, request.framing.trim, append_status, refusal, /*check_scripting=*/true);
  if (!master) return *refusal;
  const std::optional<std::string> no_svg_copy = svg ? WhyNoSvgCopy(*master) : std::nullopt;
  const bool with_svg = svg && !no_svg_copy;
  if (no_svg_copy) append_status("Left out, as " + *no_svg_copy + ": the SVG in scalable.");

  if (!request.upscale && !svg) {
    std::vector<int> left_out;
    for (const int size : sizes) {
      if (size > master->Longer()) left_out.push_back(size);
    }
    if (!left_out.empty()) {
      sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [&](int size) { return size > master->Longer(); }),
                  sizes.end());
      std::optional<int> instead;
      if (sizes.empty()) {
        instead = master->Longer();
        sizes.push_back(*instead);
      }
      append_status(LeftOutText(master->Width(), master->Height(), left_out, instead));
    }
  }

  const std::string name = NameLessExtension(source_path);
  const std::string theme = PathInFolder(folder, "hicolor");
  // Largest first: the fitter then reads the picture once.
  std::reverse(sizes.begin(), sizes.end());
  std::vector<SetFile> files;
  for (const int size : sizes) {
    files.push_back({"hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + name + ".png",
                     EncodePngEntry(Make(*master, FramedOutput(size, request.framing)))});
  }
  if (with_svg) files.push_back({"hicolor/scalable/apps/" + name + ".svg", master->Document()});
  WriteFolderSet(folder, files, {master->Id()});
  std::reverse(sizes.begin(), sizes.end());
  append_status("The icon theme folders are saved in: " + theme + " (" + name + ".png at " + SizeList(sizes) +
                (with_svg ? "; " + name + ".svg in scalable" : "") + ").");
  return ConversionResult::kConverted;
}

}  // namespace mefa
