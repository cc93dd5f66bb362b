// macOS's iconset folder: the ten files its own icon tools take.
#include <memory>

#include "convert/app_icons.h"
#include "convert/folder_set.h"
#include "convert/set_squares.h"
#include "icon/icon_set_writer.h"

namespace mefa {

ConversionResult WriteIconset(const std::string& folder, const std::string& source_path, const AppIconRequest& request,
                              const StatusSink& append_status) {
  // Each file's side, in the order of kIconsetFiles.
  const int sides[] = {16, 32, 32, 64, 128, 256, 256, 512, 512, 1024};
  std::vector<int> inners;
  for (const int side : sides) inners.push_back(FramedOutput(side, request.framing).inner);
  std::optional<ConversionResult> refusal;
  const std::unique_ptr<Master> master =
      Master::Read(source_path, inners, request.framing.trim, append_status, refusal);
  if (!master) return *refusal;
  SayEnlarged(*master, {std::begin(sides), std::end(sides)}, append_status);

  const std::string set = NameLessExtension(source_path) + ".iconset";
  std::vector<SetFile> files(std::size(sides));
  // Largest first: the fitter then reads the picture once.
  for (std::size_t i = std::size(sides); i-- > 0;) {
    files[i] = {set + "/" + kIconsetFiles[i], EncodePngEntry(Make(*master, FramedOutput(sides[i], request.framing)))};
  }
  WriteFolderSet(folder, files, {master->Id()});
  append_status("The iconset is saved in: " + PathInFolder(folder, set) + " (icon_16x16.png to icon_512x512@2x.png, " +
                std::to_string(files.size()) + " files).");
  return ConversionResult::kConverted;
}

}  // namespace mefa
