// An iOS app icon set from one master: the single 1024 icon current Xcode
// takes, opaque, with iOS 18's dark and tinted appearances, and on request
// the older icon of every size.
#include <memory>
#include <set>

#include "convert/app_icons.h"
#include "convert/folder_set.h"
#include "convert/set_squares.h"
#include "core/straight_bgra.h"
#include "icon/icon_set_writer.h"
#include "scale/canvas.h"

namespace mefa {
namespace {

constexpr int kIconSide = 1024;
constexpr const char* kSetFolder = "AppIcon.appiconset/";

// One icon of the older set: points, as Contents.json writes them, and
// the scale.
struct OlderIcon {
  const char* idiom;
  const char* points;
  int scale;
};
constexpr OlderIcon kOlderIcons[] = {
    {"iphone", "20", 2}, {"iphone", "20", 3}, {"iphone", "29", 2}, {"iphone", "29", 3}, {"iphone", "40", 2},
    {"iphone", "40", 3}, {"iphone", "60", 2}, {"iphone", "60", 3}, {"ipad", "20", 1},   {"ipad", "20", 2},
    {"ipad", "29", 1},   {"ipad", "29", 2},   {"ipad", "40", 1},   {"ipad", "40", 2},   {"ipad", "76", 1},
    {"ipad", "76", 2},   {"ipad", "83.5", 2},
};

int PixelsOf(const OlderIcon& icon) { return static_cast<int>(std::stod(icon.points) * icon.scale + 0.5); }

std::string FileOf(const OlderIcon& icon) {
  return std::string("AppIcon-") + icon.points + "@" + std::to_string(icon.scale) + "x.png";
}

std::string Entry(const std::string& fields) { return "    {\n" + fields + "\n    }"; }

std::string ContentsJson(bool older) {
  const std::string size = "      \"size\" : \"1024x1024\"";
  const auto universal = [&](const std::string& file, const char* appearance) {
    std::string fields;
    if (appearance != nullptr) {
      fields += "      \"appearances\" : [\n        {\n          \"appearance\" : \"luminosity\",\n          \"value\" : \"" +
                std::string(appearance) + "\"\n        }\n      ],\n";
    }
    return Entry(fields + "      \"filename\" : \"" + file + "\",\n      \"idiom\" : \"universal\",\n" +
                 "      \"platform\" : \"ios\",\n" + size);
  };
  std::vector<std::string> images{universal("AppIcon-1024.png", nullptr), universal("AppIcon-1024-dark.png", "dark"),
                                  universal("AppIcon-1024-tinted.png", "tinted")};
  if (older) {
    for (const OlderIcon& icon : kOlderIcons) {
      images.push_back(Entry("      \"filename\" : \"" + FileOf(icon) + "\",\n      \"idiom\" : \"" + icon.idiom +
                             "\",\n      \"scale\" : \"" + std::to_string(icon.scale) + "x\",\n      \"size\" : \"" +
                             icon.points + "x" + icon.points + "\""));
    }
    images.push_back(Entry("      \"filename\" : \"AppIcon-1024.png\",\n      \"idiom\" : \"ios-marketing\",\n"
                           "      \"scale\" : \"1x\",\n" + size));
  }
  std::string text = "{\n  \"images\" : [\n";
  for (std::size_t i = 0; i < images.size(); ++i) text += images[i] + (i + 1 < images.size() ? ",\n" : "\n");
  return text + "  ],\n  \"info\" : {\n    \"author\" : \"mefa-pix\",\n    \"version\" : 1\n  }\n}\n";
}

// The picture framed at 1024, as the appearance it is given for.
ConversionResult ReadAppearance(const std::string& path, const Framing& framing, const StatusSink& append_status,
                                std::vector<FileId>& sources, std::vector<std::uint8_t>& into) {
  const Output output = FramedOutput(kIconSide, Framing{framing.trim, framing.pad_percent, {}});
  std::optional<ConversionResult> refusal;
  const int sides[] = {output.inner};
  const std::unique_ptr<Master> master = Master::Read(path, sides, framing.trim, append_status, refusal);
  if (!master) return *refusal;
  sources.push_back(master->Id());
  into = EncodePngEntry(Make(*master, output));
  return ConversionResult::kConverted;
}

}  // namespace

ConversionResult WriteIosAppIcon(const std::string& folder, const std::string& source_path,
                                 const AppIconRequest& request, const StatusSink& append_status) {
  const Framing& framing = request.framing;
  const Colour background = Opaque(framing.background);
  std::vector<SetFile> files;
  files.reserve(4 + std::size(kOlderIcons));
  const auto slot = [&files](const std::string& name) -> std::vector<std::uint8_t>& {
    files.push_back({kSetFolder + name, {}});
    return files.back().bytes;
  };
  slot("Contents.json") = TextFileBytes(ContentsJson(request.ios_all_sizes));
  std::vector<std::uint8_t>& light = slot("AppIcon-1024.png");
  std::vector<std::uint8_t>& dark = slot("AppIcon-1024-dark.png");
  std::vector<std::uint8_t>& tinted = slot("AppIcon-1024-tinted.png");

  SquarePlan plan;
  const Output clear = FramedOutput(kIconSide, Framing{framing.trim, framing.pad_percent, {}});
  bool transparent = false;
  plan.Ask(clear.inner, [&](Picture square) {
    Picture icon = Framed(std::move(square), kIconSide);
    if (!request.dark) dark = EncodePngEntry(icon);
    if (!request.tinted) {
      Picture grey = ToStraightBgra(icon);  // a copy
      ToLuminanceGrey(grey);
      tinted = EncodePngEntry(grey);
    }
    // The App Store refuses an app icon with alpha.
    transparent = HasTransparency(icon);
    PutOnBackground(icon, background);
    light = EncodePngEntry(icon);
  });
  if (request.ios_all_sizes) {
    std::set<std::string> made;
    for (const OlderIcon& icon : kOlderIcons) {
      if (!made.insert(FileOf(icon)).second) continue;
      const Output output{PixelsOf(icon), FramedOutput(PixelsOf(icon), framing).inner, background};
      std::vector<std::uint8_t>& bytes = slot(FileOf(icon));
      plan.Ask(output.inner, [&bytes, output](Picture square) {
        Picture made_icon = Framed(std::move(square), output.side);
        PutOnBackground(made_icon, *output.background);
        bytes = EncodePngEntry(made_icon);
      });
    }
  }
  std::optional<ConversionResult> refusal;
  std::vector<FileId> sources;
  {
    const std::unique_ptr<Master> master = Master::Read(source_path, plan.Sides(), framing.trim, append_status, refusal);
    if (!master) return *refusal;
    sources.push_back(master->Id());
    SayEnlarged(*master, plan.Sides(), append_status);
    plan.Run(*master);
  }
  if (transparent) {
    append_status("The picture has transparency, which the App Store refuses in an app icon: the 1024 icon is put on " +
                  std::string(framing.background ? "the background" : "white") + ".");
  }
  for (const auto& [path, into] : {std::pair{&request.dark, &dark}, std::pair{&request.tinted, &tinted}}) {
    if (!*path) continue;
    const ConversionResult read = ReadAppearance(**path, framing, append_status, sources, *into);
    if (read != ConversionResult::kConverted) return read;
  }

  WriteFolderSet(folder, files, sources);
  append_status("The iOS app icon is saved in: " + PathInFolder(folder, "AppIcon.appiconset") +
                " (Contents.json, AppIcon-1024.png, its dark and tinted appearances" +
                (request.ios_all_sizes ? " and the older sizes" : "") + "; " + std::to_string(files.size()) +
                " files).");
  return ConversionResult::kConverted;
}

}  // namespace mefa
