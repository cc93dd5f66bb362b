// A Windows app package's image assets from one master: the app-list icon
// at every size the shell draws it, with and without the plate behind it,
// and the tiles and store logo at every scale.
#include <algorithm>
#include <memory>

#include "convert/app_icons.h"
#include "convert/folder_set.h"
#include "convert/icon_set.h"
#include "convert/set_squares.h"
#include "icon/icon_set_writer.h"
#include "scale/canvas.h"

namespace mefa {
namespace {

struct Logo {
  const char* name;
  int width;  // at 100 %
  int height;
};
constexpr Logo kLogos[] = {{"Square44x44Logo", 44, 44},    {"Square71x71Logo", 71, 71},
                           {"Square150x150Logo", 150, 150}, {"Wide310x150Logo", 310, 150},
                           {"Square310x310Logo", 310, 310}, {"StoreLogo", 50, 50}};

int Scaled(int pixels, int scale) { return (pixels * scale + 50) / 100; }

// The picture in the square of the shorter side less the margin: never
// above the largest side a picture is scaled to, so the largest tile
// (1240 at 400 %) holds it at that, centred.
int PictureSide(int side, const Framing& framing) {
  return std::min(FramedOutput(side, framing).inner, kLargestAnySize);
}

}  // namespace

ConversionResult WriteMsixImages(const std::string& folder, const std::string& source_path,
                                 const AppIconRequest& request, const StatusSink& append_status) {
  const Framing& framing = request.framing;
  std::vector<SetFile> files;
  files.reserve(3 * std::size(kMsixTargetSizes) + std::size(kLogos) * std::size(kMsixScales));
  const auto slot = [&files](const std::string& name) -> std::vector<std::uint8_t>& {
    files.push_back({"Images/" + name, {}});
    return files.back().bytes;
  };

  SquarePlan plan;
  SquarePlan light_plan;
  std::vector<int> picture_sides;
  for (const int size : kMsixTargetSizes) {
    const std::string base = "Square44x44Logo.targetsize-" + std::to_string(size);
    std::vector<std::uint8_t>& plated = slot(base + ".png");
    std::vector<std::uint8_t>& unplated = slot(base + "_altform-unplated.png");
    std::vector<std::uint8_t>& light = slot(base + "_altform-lightunplated.png");
    const int inner = PictureSide(size, framing);
    picture_sides.push_back(inner);
    plan.Ask(inner, [&, size](Picture square) {
      Picture icon = Framed(std::move(square), size);
      // Without a plate behind it the icon is drawn as it is.
      unplated = EncodePngEntry(icon);
      if (!request.light) light = unplated;
      if (framing.background) PutOnBackground(icon, *framing.background);
      plated = EncodePngEntry(icon);
    });
    light_plan.Ask(inner, [&light, size](Picture square) { light = EncodePngEntry(Framed(std::move(square), size)); });
  }
  for (const Logo& logo : kLogos) {
    for (const int scale : kMsixScales) {
      const int width = Scaled(logo.width, scale);
      const int height = Scaled(logo.height, scale);
      std::vector<std::uint8_t>& bytes = slot(std::string(logo.name) + ".scale-" + std::to_string(scale) + ".png");
      const int shorter = std::min(width, height);
      picture_sides.push_back(PictureSide(shorter, framing));
      plan.Ask(picture_sides.back(), [&bytes, &framing, width, height, shorter](Picture square) {
        Picture tile = Centred(Framed(std::move(square), shorter), width, height);
        if (framing.background) PutOnBackground(tile, *framing.background);
        bytes = EncodePngEntry(tile);
      });
    }
  }

  std::optional<ConversionResult> refusal;
  std::vector<FileId> sources;
  {
    const std::unique_ptr<Master> master = Master::Read(source_path, plan.Sides(), framing.trim, append_status, refusal);
    if (!master) return *refusal;
    sources.push_back(master->Id());
    SayEnlarged(*master, picture_sides, append_status);
    plan.Run(*master);
  }
  if (request.light) {
    const std::unique_ptr<Master> light =
        Master::Read(*request.light, light_plan.Sides(), framing.trim, append_status, refusal);
    if (!light) return *refusal;
    sources.push_back(light->Id());
    light_plan.Run(*light);
  }

  WriteFolderSet(folder, files, sources);
  append_status("The app package's images are saved in: " + PathInFolder(folder, "Images") + " (" +
                std::to_string(files.size()) + " files).");
  append_status("For the package manifest's <uap:VisualElements>:");
  append_status(R"(Square150x150Logo="Images\Square150x150Logo.png" Square44x44Logo="Images\Square44x44Logo.png")");
  append_status("For its <uap:DefaultTile>:");
  append_status(R"(Wide310x150Logo="Images\Wide310x150Logo.png" Square71x71Logo="Images\Square71x71Logo.png" )"
                R"(Square310x310Logo="Images\Square310x310Logo.png")");
  append_status(R"(For <Properties>: <Logo>Images\StoreLogo.png</Logo>)");
  return ConversionResult::kConverted;
}

}  // namespace mefa
