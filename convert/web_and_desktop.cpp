#include "convert/web_and_desktop.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "convert/icon_from_sources.h"
#include "convert/icon_set.h"
#include "convert/master.h"
#include "core/folder.h"
#include "core/paths.h"
#include "icon/icon_set_writer.h"
#include "save/make_folders.h"
#include "save/replace_file.h"
#include "save/replace_file_set.h"
#include "scale/framing.h"

namespace mefa {
namespace {

constexpr int kAppleTouchSide = 180;
constexpr int kDefaultAppleTouchPad = 10;
constexpr Colour kWhite{255, 255, 255, 255};

std::string SizeList(const std::vector<int>& sizes) {
  std::string text;
  for (const int size : sizes) text += (text.empty() ? "" : ", ") + std::to_string(size);
  return text;
}

// One square of the set: its side, the side its picture takes, and what
// lies behind it.
struct Output {
  int side;
  int inner;
  std::optional<Colour> background;
};

Picture Make(Master& master, const Output& output) {
  Picture square = Framed(master.Square(output.inner), output.side);
  if (output.background) PutOnBackground(square, *output.background);
  return square;
}

Output FramedOutput(int side, const Framing& framing) {
  return {side, std::max(1, side - 2 * PadPixels(side, framing.pad_percent)), framing.background};
}

// Opaque: whatever alpha the colour asked for.
Colour Opaque(std::optional<Colour> colour) {
  Colour opaque = colour.value_or(kWhite);
  opaque.alpha = 255;
  return opaque;
}

std::string Manifest(bool with_svg) {
  std::string icons;
  const auto add = [&icons](const std::string& entry) { icons += (icons.empty() ? "\n    " : ",\n    ") + entry; };
  if (with_svg) add(R"({"src": "icon.svg", "sizes": "any", "type": "image/svg+xml", "purpose": "any"})");
  add(R"({"src": "icon-192.png", "sizes": "192x192", "type": "image/png", "purpose": "any"})");
  add(R"({"src": "icon-512.png", "sizes": "512x512", "type": "image/png", "purpose": "any"})");
  add(R"({"src": "icon-maskable-512.png", "sizes": "512x512", "type": "image/png", "purpose": "maskable"})");
  return "{\n  \"icons\": [" + icons + "\n  ]\n}\n";
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every file goes through the safe save, none replaces the master, and
// none is put in place before every one is written.
FileSetReplacement SetOf(const Master& master) {
  return FileSetReplacement(KeptSources{{master.Id()}, kIconWouldReplaceSource});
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
  const std::unique_ptr<Master> master = Master::Read(source_path, sides, framing.trim, append_status, refusal);
  if (!master) return *refusal;
  std::vector<int> enlarged;
  for (const int side : {16, 32, 48, 180, 192, 512}) {
    if (side > master->Longer()) enlarged.push_back(side);
  }
  if (!enlarged.empty()) {
    append_status("Enlarged, as larger than the picture (" + std::to_string(master->Width()) + " x " +
                  std::to_string(master->Height()) + "): " + SizeList(enlarged) + ".");
  }

  const Folder site = MakeNamedFolder(folder);
  // Largest first: the fitter then reads the picture once.
  const std::vector<std::uint8_t> large = EncodePngEntry(Make(*master, icon512));
  const std::vector<std::uint8_t> mask = EncodePngEntry(Make(*master, maskable));
  const std::vector<std::uint8_t> medium = EncodePngEntry(Make(*master, icon192));
  const std::vector<std::uint8_t> apple = EncodePngEntry(Make(*master, touch));
  std::vector<Picture> entries;
  for (auto output = ico.rbegin(); output != ico.rend(); ++output) entries.push_back(Make(*master, *output));

  FileSetReplacement set = SetOf(*master);
  std::vector<std::string> written;
  const auto save = [&](const char* name, std::span<const std::uint8_t> bytes) {
    set.Add(site, JoinedPath(folder, name), bytes);
    written.push_back(name);
  };
  save("favicon.ico", WriteIconSet(entries));
  if (master->IsSvg()) save("icon.svg", master->Document());
  save("apple-touch-icon.png", apple);
  save("icon-192.png", medium);
  save("icon-512.png", large);
  save("icon-maskable-512.png", mask);
  const std::string manifest = Manifest(master->IsSvg());
  save("site.webmanifest", Bytes(manifest));
  set.Commit();

  std::string names;
  for (const std::string& name : written) names += (names.empty() ? "" : ", ") + name;
  append_status("The favicon set is saved in: " + folder + " (" + names + ").");
  append_status("For the page's <head>:");
  for (const std::string& line : FaviconLinkLines(master->IsSvg())) append_status(line);
  return ConversionResult::kConverted;
}

std::string HicolorName(const std::string& source_path) {
  const std::string file_name = FileNameOf(source_path);
  const std::string extension = ExtensionOf(source_path);
  return file_name.substr(0, file_name.size() - std::min(extension.size(), file_name.size() - 1));
}

std::vector<std::string> NamesInHicolorLines(const std::string& folder, const std::string& source_path) {
  const std::string name = HicolorName(source_path);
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
  const std::unique_ptr<Master> master = Master::Read(source_path, sides, request.framing.trim, append_status, refusal);
  if (!master) return *refusal;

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

  const std::string name = HicolorName(source_path);
  const std::string theme = JoinedPath(folder, "hicolor");
  const Folder theme_folder = MakeFoldersBelow(MakeNamedFolder(folder), folder, "hicolor");
  FileSetReplacement set = SetOf(*master);
  const auto save = [&](const std::string& apps, const std::string& file, std::span<const std::uint8_t> bytes) {
    set.Add(MakeFoldersBelow(theme_folder, theme, apps), JoinedPath(JoinedPath(theme, apps), file), bytes);
  };
  // Largest first: the fitter then reads the picture once.
  std::reverse(sizes.begin(), sizes.end());
  for (const int size : sizes) {
    save(std::to_string(size) + "x" + std::to_string(size) + "/apps", name + ".png",
         EncodePngEntry(Make(*master, FramedOutput(size, request.framing))));
  }
  if (svg) save("scalable/apps", name + ".svg", master->Document());
  set.Commit();
  std::reverse(sizes.begin(), sizes.end());
  append_status("The icon theme folders are saved in: " + theme + " (" + name + ".png at " + SizeList(sizes) +
                (svg ? "; " + name + ".svg in scalable" : "") + ").");
  return ConversionResult::kConverted;
}

}  // namespace mefa
