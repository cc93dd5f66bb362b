// Placeholder: replaced by icon assembly and the .ico writer.
#include "icon/colour_image.h"
#include "icon/ico_file.h"
#include "icon/icon_handle.h"
#include "icon/replace_file.h"
#include "icon/ticon.h"
#include "imaging/errors.h"

namespace mefa {
// Null here and from MakeIconColourImage is an empty handle, so callers must test for it.
HICON CreateIconIndirect(const ICONINFO&) { return nullptr; }
bool GetIconInfo(const HICON&, ICONINFO&) { return false; }
HBITMAP MakeIconColourImage(const PixelStore&) { return nullptr; }
// Throws rather than returning an empty image, so the assignment in FileImage never completes.
std::vector<std::uint8_t> BuildIcoFileImage(const HICON&) { throw EInvalidGraphic(std::string(kIconImageNotValid)); }
void ReplaceFileContents(const std::string&, std::span<const std::uint8_t>) {}
const std::vector<std::uint8_t>& TIcon::FileImage() {
  // Empty means not built yet; a failed build leaves it so, and the next call tries again.
  if (file_image_.empty()) file_image_ = BuildIcoFileImage(handle_);
  return file_image_;
}
void TIcon::SaveToFile(const std::string& path_utf8) { ReplaceFileContents(path_utf8, FileImage()); }
}  // namespace mefa
