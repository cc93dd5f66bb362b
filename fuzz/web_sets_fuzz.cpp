// A hostile picture through the two sets of loose files, --favicon and
// --hicolor, written for real into a scratch folder that each run empties
// again. Four option bytes lead: which set and the flags (enlarge, trim,
// background) and the name, the margin, the background. The picture is
// the rest. Every file named in the status lines must be there and decode
// at its size, and nothing else: favicon.ico as a clean icon of 16, 32 and
// 48, the touch and maskable icons opaque, the others with the margin clear.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "convert/web_and_desktop.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "formats/png.h"
#include "icon_fuzz_input.h"
#include "icon_readback.h"
#include "scale/framing.h"

namespace {

namespace fs = std::filesystem;

// This process's own folder, removed when it ends.
class Scratch {
 public:
  Scratch() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("mefa-web-fuzz-" + std::to_string(random()) + std::to_string(random()));
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Emptied, and made again.
  const fs::path& Fresh() {
    fs::remove_all(path_);
    fs::create_directories(path_);
    return path_;
  }

 private:
  fs::path path_;
};

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) std::abort();
  return {std::istreambuf_iterator<char>(stream), {}};
}

mefa::Picture Png(const fs::path& path, int side) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  mefa::MemorySource source(bytes);
  mefa::Picture picture = mefa::DecodePng(source, mefa::PictureLimits{1024, 1 << 20});
  if (picture.Width() != side || picture.Height() != side) std::abort();
  return picture;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

void CheckFramed(const mefa::Picture& square, const mefa::Framing& framing) {
  if (framing.background && framing.background->alpha == 255 && !mefa::fuzz::Opaque(square)) std::abort();
  if (!framing.background && !mefa::fuzz::ClearMargin(square, mefa::PadPixels(square.Width(), framing.pad_percent))) {
    std::abort();
  }
}

void CheckFavicons(const fs::path& site, const mefa::Framing& framing) {
  const std::set<std::string> expected{"favicon.ico",  "apple-touch-icon.png",  "icon-192.png",
                                       "icon-512.png", "icon-maskable-512.png", "site.webmanifest"};
  if (Names(site) != expected) std::abort();
  const mefa::fuzz::ReadBackSet ico = mefa::fuzz::ReadBack(FileBytes(site / "favicon.ico"), mefa::IconForm::kIco);
  if (ico.images.size() != 3 || !ico.images.contains(16) || !ico.images.contains(32) || !ico.images.contains(48)) {
    std::abort();
  }
  for (const auto& [side, image] : ico.images) CheckFramed(image, framing);
  if (!mefa::fuzz::Opaque(Png(site / "apple-touch-icon.png", 180))) std::abort();
  if (!mefa::fuzz::Opaque(Png(site / "icon-maskable-512.png", 512))) std::abort();
  CheckFramed(Png(site / "icon-192.png", 192), framing);
  CheckFramed(Png(site / "icon-512.png", 512), framing);
}

// The sizes the status line names ("... (pic.png at 16, 22, 24).") are
// the folders there are, each holding that picture alone.
void CheckHicolor(const fs::path& share, const std::string& line, const mefa::IconSetRequest& request) {
  const std::size_t at = line.find(".png at ");
  const std::size_t open = line.rfind(" (", at);
  if (at == std::string::npos || open == std::string::npos || !line.ends_with(").")) std::abort();
  const std::string file = line.substr(open + 2, at + 4 - (open + 2));
  std::set<std::string> folders;
  const std::vector<int> known = mefa::HicolorSizes(false);
  std::size_t from = at + 8;
  while (from < line.size() - 2) {
    const int side = std::stoi(line.substr(from));
    const bool listed = std::find(known.begin(), known.end(), side) != known.end();
    if (side < 1 || side > 256 || (request.upscale && !listed)) std::abort();
    const std::string folder = std::to_string(side) + "x" + std::to_string(side);
    folders.insert(folder);
    if (Names(share / "hicolor" / folder) != std::set<std::string>{"apps"}) std::abort();
    if (Names(share / "hicolor" / folder / "apps") != std::set<std::string>{file}) std::abort();
    CheckFramed(Png(share / "hicolor" / folder / "apps" / file, side), request.framing);
    from = line.find_first_of(",)", from);
    from += 2;
  }
  if (folders.empty() || Names(share / "hicolor") != folders) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  mefa::fuzz::OptionBytes options(std::span<const std::uint8_t>(data, size));
  const std::uint8_t flags = options.Next(), pad = options.Next(), background = options.Next(), name = options.Next();
  const std::span<const std::uint8_t> picture = options.Rest();
  const bool favicon = (flags & 1) != 0;
  mefa::IconSetRequest request;
  request.upscale = (flags & 2) != 0;
  request.framing.trim = (flags & 4) != 0;
  request.framing.pad_percent = pad % (mefa::kMaxPadPercent + 1);
  if (flags & 8) request.framing.background = mefa::ParseColour(mefa::fuzz::kFuzzBackgrounds[background % 4]);

  const std::string file_name = std::string("pic") + (mefa::fuzz::kPictureNames[name % 16] + 1);
  mefa::MemorySource sniffed(picture);
  const mefa::PictureKind kind = mefa::SetKindOf(file_name, sniffed);
  if (!mefa::fuzz::WorthDecoding(kind, picture)) return 0;

  const fs::path folder = scratch.Fresh();
  const fs::path source = folder / file_name;
  {
    std::ofstream out(source, std::ios::binary);
    out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    if (!out) std::abort();
  }
  const fs::path written = folder / (favicon ? "site" : "share");
  std::vector<std::string> lines;
  const mefa::StatusSink sink = [&](const std::string& line) { lines.push_back(line); };
  mefa::ConversionResult result;
  try {
    result = favicon ? mefa::WriteFaviconSet(written.string(), source.string(), request, sink)
                     : mefa::WriteHicolorFolders(written.string(), source.string(), request, sink);
  } catch (const mefa::Failure& failure) {
    // Nothing is left behind by a picture that fails.
    if (failure.Message().empty() || fs::exists(written)) std::abort();
    return 0;
  }
  if (result != mefa::ConversionResult::kConverted) {
    if (lines.size() != 1 || fs::exists(written)) std::abort();
    return 0;
  }
  if (favicon) {
    CheckFavicons(written, request.framing);
  } else {
    if (lines.empty()) std::abort();
    CheckHicolor(written, lines.back(), request);
  }
  return 0;
}
