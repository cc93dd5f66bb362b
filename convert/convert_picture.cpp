#include "convert/convert_picture.h"

#include "convert/picture_kind.h"
#include "core/file_source.h"
#include "core/folder.h"
#include "core/limits.h"
#include "core/paths.h"
#include "icon/ico_writer.h"
#include "save/replace_file.h"

namespace mefa {

std::string OutputPathFor(const std::string& chosen_path) {
  std::string base_name = FileNameOf(chosen_path);
  base_name.resize(base_name.size() >= 4 ? base_name.size() - 4 : 0);
  return FolderOf(chosen_path) + base_name + ".ico";
}

std::string SuccessText(const std::string& output_path) {
  return std::string(kSuccessTextFirstLine) + "\r\n" + std::string(kSuccessTextSecondLine) + output_path;
}

ConversionResult ConvertPicture(const std::string& chosen_path, const StatusSink& append_status) {
  const PictureKind kind = KindOf(chosen_path);
  if (kind == PictureKind::kUnknown) {
    append_status(std::string(kUnsupportedTypeText));
    return ConversionResult::kUnsupportedType;
  }

  // One open and one pass over the file: the decoder refuses an oversized
  // picture from its header, before any pixel costs anything.
  // The icon goes into the very folder the picture was read from.
  const Folder folder(chosen_path);
  Picture picture;
  KeptSources sources{{}, kIconWouldReplaceSource};
  {
    FileSource source(folder, chosen_path);
    sources.files.push_back(source.Id());
    try {
      picture = DecodeKind(kind, source, kIconPictureLimits);
    } catch (const PictureTooLarge&) {
      append_status(std::string(kRefusalText));
      return ConversionResult::kRefused;
    }
  }
  // The icon is checked before the disk is touched: a picture that cannot
  // become an icon leaves the disk as it was.
  const IcoFile icon(picture);
  const std::string output_path = OutputPathFor(chosen_path);
  ReplaceFileContents(folder, output_path, [&icon](const ByteSink& out) { icon.WriteTo(out); }, sources);
  append_status(SuccessText(output_path));
  return ConversionResult::kConverted;
}

}  // namespace mefa
