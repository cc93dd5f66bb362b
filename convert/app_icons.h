// The app platforms' icon trees, each written from one master into a
// folder through the set writer: a macOS iconset, an Android res/ tree,
// an iOS app icon set and a Windows app package's images.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/convert_picture.h"
#include "scale/framing.h"

namespace mefa {

// What a platform form is asked: the master's framing, and the other
// pictures some forms take in place of what they would make.
struct AppIconRequest {
  Framing framing;
  std::optional<std::string> android_background;  // --android-background
  std::optional<std::string> monochrome;          // --monochrome
  std::optional<std::string> dark;                // --dark
  std::optional<std::string> tinted;              // --tinted
  std::optional<std::string> light;               // --light
  bool ios_all_sizes = false;                     // --ios-all-sizes
};

// The ten files of DIR/NAME.iconset (NAME the source's name less its
// extension): icon_16x16.png ... icon_512x512@2x.png, framed as asked.
inline constexpr const char* kIconsetFiles[] = {
    "icon_16x16.png",   "icon_16x16@2x.png",   "icon_32x32.png",   "icon_32x32@2x.png",   "icon_128x128.png",
    "icon_128x128@2x.png", "icon_256x256.png", "icon_256x256@2x.png", "icon_512x512.png", "icon_512x512@2x.png"};
ConversionResult WriteIconset(const std::string& folder, const std::string& source_path, const AppIconRequest& request,
                              const StatusSink& append_status);

// An Android res/ tree: the launcher icons of every density (square and
// round), the adaptive icon's layers and XML, the Play Store icon; prints
// the manifest's attributes.
inline constexpr int kAndroidDensityScales[] = {2, 3, 4, 6, 8};  // in halves: mdpi 1x ... xxxhdpi 4x
inline constexpr const char* kAndroidDensities[] = {"mdpi", "hdpi", "xhdpi", "xxhdpi", "xxxhdpi"};
ConversionResult WriteAndroidRes(const std::string& folder, const std::string& source_path,
                                 const AppIconRequest& request, const StatusSink& append_status);

// DIR/AppIcon.appiconset: Contents.json and the 1024 icon (opaque), its
// dark and tinted appearances, and with ios_all_sizes the older sizes.
ConversionResult WriteIosAppIcon(const std::string& folder, const std::string& source_path,
                                 const AppIconRequest& request, const StatusSink& append_status);

// DIR/Images: a Windows app package's app-list icons at every target
// size (plated, unplated and light unplated) and its tiles and store logo
// at every scale; prints the manifest's attributes.
inline constexpr int kMsixTargetSizes[] = {16, 20, 24, 30, 32, 36, 40, 48, 60, 64, 72, 80, 96, 256};
inline constexpr int kMsixScales[] = {100, 125, 150, 200, 400};
ConversionResult WriteMsixImages(const std::string& folder, const std::string& source_path,
                                 const AppIconRequest& request, const StatusSink& append_status);

}  // namespace mefa
