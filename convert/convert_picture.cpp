#include "convert/convert_picture.h"

#include "icon/icon_handle.h"
#include "icon/ticon.h"
#include "imaging/bitmap.h"
#include "imaging/bmp_loader.h"
#include "imaging/jpeg_image.h"
#include "core/paths.h"
#include "imaging/streams.h"
#include "imaging/wic_image.h"

namespace mefa {
namespace {

enum class PictureKind { kJpeg, kGifOrPng, kBmp, kUnknown };

// Case-sensitive, in the order the extensions are tested.
PictureKind KindOf(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  if (extension == ".jpg") return PictureKind::kJpeg;
  if (extension == ".gif" || extension == ".png") return PictureKind::kGifOrPng;
  if (extension == ".bmp") return PictureKind::kBmp;
  return PictureKind::kUnknown;
}

bool TooLarge(long long width, long long height) {
  return width > kMaxPictureSide || height > kMaxPictureSide;
}

// The header alone, so that an oversized picture is refused before its
// pixels cost anything.
DeclaredSize ProbeDeclaredSize(PictureKind kind, const std::string& path) {
  TFileStream stream(path);
  switch (kind) {
    case PictureKind::kJpeg: return ProbeJpeg(stream);
    case PictureKind::kGifOrPng: return ProbeWic(stream);
    case PictureKind::kBmp: return ProbeBmp(stream);
    case PictureKind::kUnknown: break;
  }
  return {};
}

TBitmap LoadPicture(PictureKind kind, const std::string& path) {
  TBitmap picture;
  switch (kind) {
    case PictureKind::kJpeg: {
      TJPEGImage jpeg;
      jpeg.SetCompressionQuality(100);
      jpeg.LoadFromFile(path);
      picture.Assign(jpeg);
      break;
    }
    case PictureKind::kGifOrPng: {
      TWICImage wic;
      wic.LoadFromFile(path);
      picture.Assign(wic);
      break;
    }
    case PictureKind::kBmp: picture.LoadFromFile(path); break;
    case PictureKind::kUnknown: break;
  }
  return picture;
}

}  // namespace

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

  const DeclaredSize declared = ProbeDeclaredSize(kind, chosen_path);
  if (TooLarge(declared.width, declared.height)) {
    append_status(std::string(kRefusalText));
    return ConversionResult::kRefused;
  }

  const TBitmap picture = LoadPicture(kind, chosen_path);
  if (TooLarge(picture.Width(), picture.Height())) {
    append_status(std::string(kRefusalText));
    return ConversionResult::kRefused;
  }

  // Brush first, size second: sizing is what paints the mask black.
  TBitmap mask;
  mask.Canvas().Brush.Color = clBlack;
  mask.SetSize(picture.Width(), picture.Height());

  ICONINFO icon_info;
  icon_info.fIcon = kIconInfoTrue;
  icon_info.hbmMask = mask.Handle();
  icon_info.hbmColor = picture.Handle();

  TIcon icon;
  icon.SetHandle(CreateIconIndirect(icon_info));

  const std::string output_path = OutputPathFor(chosen_path);
  icon.SaveToFile(output_path);
  append_status(SuccessText(output_path));
  return ConversionResult::kConverted;
}

}  // namespace mefa
