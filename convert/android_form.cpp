// An Android res/ tree from one master: launcher icons for the densities
// before adaptive icons, the adaptive icon's three layers and its XML, and
// the Play Store's icon.
#include <cstdio>
#include <map>
#include <memory>

#include "convert/app_icons.h"
#include "convert/folder_set.h"
#include "convert/set_squares.h"
#include "icon/icon_set_writer.h"
#include "scale/canvas.h"

namespace mefa {
namespace {

// An adaptive icon's layers are 108 dp; the launcher shows the middle 72,
// and no mask cuts into the middle 66.
constexpr int kLayerDp = 108;
constexpr int kShownDp = 72;
constexpr int kSafeDp = 66;
constexpr int kLauncherDp = 48;
constexpr int kPlayStoreSide = 512;

int Pixels(int dp, int halves) { return dp * halves / 2; }

// The layer a launcher icon of `side` shows the middle of.
int LayerOf(int side) { return side * kLayerDp / kShownDp; }

// The side the picture takes in a layer: the safe zone, or --pad's margin.
int PictureSide(int layer, const Framing& framing) {
  if (framing.pad_percent == 0) return std::max(1, (layer * kSafeDp + kLayerDp / 2) / kLayerDp);
  return FramedOutput(layer, framing).inner;
}

std::string Hex(Colour colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

std::string AdaptiveIconXml(bool background_picture) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<adaptive-icon xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
                     "    <background android:drawable=\"") +
         (background_picture ? "@mipmap/ic_launcher_background" : "@color/ic_launcher_background") +
         "\"/>\n"
         "    <foreground android:drawable=\"@mipmap/ic_launcher_foreground\"/>\n"
         "    <monochrome android:drawable=\"@mipmap/ic_launcher_monochrome\"/>\n"
         "</adaptive-icon>\n";
}

Picture Filled(int side, Colour colour) {
  Picture square(side, side, PixelLayout::kBgra32);
  PutOnBackground(square, colour);
  return square;
}

}  // namespace

ConversionResult WriteAndroidRes(const std::string& folder, const std::string& source_path,
                                 const AppIconRequest& request, const StatusSink& append_status) {
  const Framing& framing = request.framing;
  const Colour background = Opaque(framing.background);
  std::vector<int> launchers;
  for (const int halves : kAndroidDensityScales) launchers.push_back(Pixels(kLauncherDp, halves));
  launchers.push_back(kPlayStoreSide);

  // Reserved up front, so the slots keep their places while being filled.
  std::vector<SetFile> files;
  files.reserve(std::size(kAndroidDensities) * 5 + 4);
  const auto slot = [&files](std::string path) -> std::vector<std::uint8_t>& {
    files.push_back({std::move(path), {}});
    return files.back().bytes;
  };
  const bool background_picture = request.android_background.has_value();
  std::map<int, std::vector<std::uint8_t>*> launcher_slot;
  std::map<int, std::vector<std::uint8_t>*> round_slot;
  std::vector<std::vector<std::uint8_t>*> foreground_slot;
  std::vector<std::vector<std::uint8_t>*> monochrome_slot;
  std::vector<std::vector<std::uint8_t>*> background_slot;
  for (std::size_t d = 0; d < std::size(kAndroidDensities); ++d) {
    const std::string mipmap = std::string("mipmap-") + kAndroidDensities[d] + "/";
    launcher_slot[launchers[d]] = &slot(mipmap + "ic_launcher.png");
    round_slot[launchers[d]] = &slot(mipmap + "ic_launcher_round.png");
    foreground_slot.push_back(&slot(mipmap + "ic_launcher_foreground.png"));
    monochrome_slot.push_back(&slot(mipmap + "ic_launcher_monochrome.png"));
    if (background_picture) background_slot.push_back(&slot(mipmap + "ic_launcher_background.png"));
  }
  slot("mipmap-anydpi-v26/ic_launcher.xml") = TextFileBytes(AdaptiveIconXml(background_picture));
  slot("mipmap-anydpi-v26/ic_launcher_round.xml") = TextFileBytes(AdaptiveIconXml(background_picture));
  if (!background_picture) {
    slot("values/ic_launcher_background.xml") =
        TextFileBytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n    <color name=\"ic_launcher_background\">" +
                      Hex(background) + "</color>\n</resources>\n");
  }
  launcher_slot[kPlayStoreSide] = &slot("ic_launcher-playstore.png");

  std::optional<ConversionResult> refusal;
  std::vector<FileId> sources;
  // The background behind each launcher icon: the colour, or the middle of
  // the background picture's layer.
  std::map<int, Picture> behind;
  if (background_picture) {
    SquarePlan plan;
    for (std::size_t d = 0; d < std::size(kAndroidDensities); ++d) {
      plan.Ask(Pixels(kLayerDp, kAndroidDensityScales[d]), [&, d](Picture square) {
        PutOnBackground(square, background);
        *background_slot[d] = EncodePngEntry(square);
      });
    }
    for (const int side : launchers) {
      plan.Ask(LayerOf(side), [&, side](Picture layer) {
        PutOnBackground(layer, background);
        behind[side] = Centred(layer, side, side);
      });
    }
    const std::unique_ptr<Master> under =
        Master::Read(*request.android_background, plan.Sides(), framing.trim, append_status, refusal);
    if (!under) return *refusal;
    sources.push_back(under->Id());
    plan.Run(*under);
  } else {
    for (const int side : launchers) behind[side] = Filled(side, background);
  }

  SquarePlan plan;
  std::vector<int> picture_sides;
  const bool own_monochrome = request.monochrome.has_value();
  for (std::size_t d = 0; d < std::size(kAndroidDensities); ++d) {
    const int layer = Pixels(kLayerDp, kAndroidDensityScales[d]);
    picture_sides.push_back(PictureSide(layer, framing));
    plan.Ask(picture_sides.back(), [&, d, layer](Picture square) {
      Picture foreground = Framed(std::move(square), layer);
      *foreground_slot[d] = EncodePngEntry(foreground);
      if (own_monochrome) return;
      // The foreground's own shape: Android tints it by alpha alone.
      ToWhiteSilhouette(foreground);
      *monochrome_slot[d] = EncodePngEntry(foreground);
    });
  }
  for (const int side : launchers) {
    picture_sides.push_back(PictureSide(LayerOf(side), framing));
    plan.Ask(picture_sides.back(), [&, side](Picture square) {
      Picture icon = std::move(behind[side]);
      DrawOver(icon, Centred(Framed(std::move(square), LayerOf(side)), side, side));
      *launcher_slot[side] = EncodePngEntry(icon);
      if (!round_slot.contains(side)) return;
      KeepInsideCircle(icon);
      *round_slot[side] = EncodePngEntry(icon);
    });
  }
  std::unique_ptr<Master> master = Master::Read(source_path, plan.Sides(), framing.trim, append_status, refusal);
  if (!master) return *refusal;
  sources.push_back(master->Id());
  SayEnlarged(*master, picture_sides, append_status);
  plan.Run(*master);
  master.reset();  // one picture held at a time

  if (own_monochrome) {
    SquarePlan shapes;
    for (std::size_t d = 0; d < std::size(kAndroidDensities); ++d) {
      const int layer = Pixels(kLayerDp, kAndroidDensityScales[d]);
      shapes.Ask(PictureSide(layer, framing), [&, d, layer](Picture square) {
        Picture shape = Framed(std::move(square), layer);
        ToWhiteSilhouette(shape);
        *monochrome_slot[d] = EncodePngEntry(shape);
      });
    }
    const std::unique_ptr<Master> monochrome =
        Master::Read(*request.monochrome, shapes.Sides(), framing.trim, append_status, refusal);
    if (!monochrome) return *refusal;
    sources.push_back(monochrome->Id());
    shapes.Run(*monochrome);
  }

  WriteFolderSet(folder, files, sources);
  append_status("The Android icons are saved in: " + folder + " (mipmap-mdpi to mipmap-xxxhdpi, mipmap-anydpi-v26" +
                (background_picture ? "" : ", values") + ", ic_launcher-playstore.png; " + std::to_string(files.size()) +
                " files).");
  append_status("For the manifest's <application>:");
  append_status(R"(android:icon="@mipmap/ic_launcher" android:roundIcon="@mipmap/ic_launcher_round")");
  return ConversionResult::kConverted;
}

}  // namespace mefa
