#include "icon/ticon.h"

#include "icon/ico_file.h"
#include "icon/replace_file.h"

namespace mefa {

const std::vector<std::uint8_t>& TIcon::FileImage() {
  if (file_image_.empty()) file_image_ = BuildIcoFileImage(handle_);
  return file_image_;
}

void TIcon::SaveToFile(const std::string& path_utf8) {
  // The whole image first: a picture that cannot become an icon leaves the
  // disk as it was.
  const std::vector<std::uint8_t>& image = FileImage();
  ReplaceFileContents(path_utf8, image);
}

}  // namespace mefa
