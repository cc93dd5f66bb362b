#include "convert/icon_set.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "convert/cursor_hotspot.h"
#include "convert/picture_kind.h"
#include "core/failures.h"
#include "core/file_source.h"
#include "core/folder.h"
#include "core/limits.h"
#include "scale/fit_square.h"
#include "icon/icon_set_writer.h"
#include "scale/framing.h"
#include "save/replace_file.h"

namespace mefa {
namespace {

// ParseSizeList returns a preset's sizes as they stand, without its sort, so each list must be
// written ascending with no size twice.
struct Preset {
  std::string_view name;
  std::vector<int> sizes;
};

const std::vector<Preset>& Presets() {
  static const std::vector<Preset> presets{
      {"windows", {16, 20, 24, 32, 40, 48, 64, 96, 256}},
      // Every size the Windows shell draws at its scales of 100 to 400 %.
      {"windows-all", {16, 20, 24, 30, 32, 36, 40, 48, 60, 64, 72, 80, 96, 256}},
      {"minimal", {16, 24, 32, 48, 256}},
      {"favicon", {16, 32, 48}},
      {"mac", {16, 32, 64, 128, 256, 512, 1024}},
      {"cursor", {32, 48, 64, 96, 128}},
  };
  return presets;
}

std::string SizeList(const std::vector<int>& sizes) {
  std::string text;
  for (const int size : sizes) text += (text.empty() ? "" : ", ") + std::to_string(size);
  return text;
}

// The sizes the set will hold for a picture whose longer side is `longer`.
std::vector<int> SizesFor(const IconSetRequest& request, int width, int height, const StatusSink& append_status) {
  // The longer side decides: a 300 x 100 picture keeps size 256 although it is only 100 high.
  const int longer = std::max(width, height);
  if (request.upscale) return request.sizes;
  std::vector<int> kept;
  std::vector<int> left_out;
  // A size equal to the longer side is kept; only a larger one is left out. Both lists stay in the
  // request's ascending order.
  for (const int size : request.sizes) (size <= longer ? kept : left_out).push_back(size);
  if (left_out.empty()) return kept;
  std::optional<int> instead;
  if (kept.empty()) {
    // Never an empty icon: the largest square not above the picture.
    instead = InsteadSize(request.form, longer);
    kept.push_back(*instead);
  }
  // Reached only when something was left out; `instead` is still empty here if at least one size
  // asked for was kept.
  append_status(LeftOutText(width, height, left_out, instead));
  return kept;
}

}  // namespace

std::optional<std::vector<int>> ParseSizeList(std::string_view text) {
  // A preset must match the whole text, case included: "Windows" falls through to the number
  // parsing and is rejected there.
  for (const Preset& preset : Presets()) {
    if (text == preset.name) return preset.sizes;
  }
  std::vector<int> sizes;
  while (true) {
    // Without a further comma this is npos, and substr then takes all the remaining text as the
    // last item.
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    int size = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), size);
    // The number must fill its item, so "16px" and "16 " are rejected, as is a value too large for
    // an int. A doubled or trailing comma leaves an empty item, which rejects the whole list too.
    if (item.empty() || error != std::errc() || end != item.data() + item.size()) return std::nullopt;
    if (size < kSmallestSetSize || size > kLargestAnySize) return std::nullopt;
    sizes.push_back(size);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // std::unique drops only neighbours that are equal, so the sort has to come first: "48,16,48"
  // becomes 16, 48.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

std::string LeftOutText(int width, int height, const std::vector<int>& left_out, std::optional<int> instead) {
  std::string text = "Left out, as larger than the picture (" + std::to_string(width) + " x " +
                     std::to_string(height) + "): " + SizeList(left_out) + ".";
  if (instead) text += " Written instead: " + std::to_string(*instead) + ".";
  return text;
}

int InsteadSize(IconForm form, int longer) {
  // A picture 10 pixels long gets a 10-pixel entry, below the smallest size a list may name.
  if (form != IconForm::kIcns) return std::min(longer, kLargestSetSize);
  // Doubling from 16 stops at the last power of two not above the picture: 100 gives 64, as 128
  // would be too large. For 10 it stays at 16, which is larger than the picture.
  int size = kSmallestSetSize;
  while (size * 2 <= longer && size < kLargestAnySize) size *= 2;
  return size;
}

std::string SetPathFor(const std::string& chosen_path, IconForm form) {
  const std::string ico = SetIconPathFor(chosen_path);
  // SetIconPathFor's result ends in ".ico", so cutting four characters leaves the folder and base
  // name for the form's extension.
  return ico.substr(0, ico.size() - 4) + std::string(FormExtension(form));
}

MadeIcon IconSetOf(ByteSource& source, const std::string& name, const IconSetRequest& request,
                   const StatusSink& append_status) {
  const int largest = request.sizes.empty() ? kLargestSetSize : request.sizes.back();
  Picture picture;
  // A picture the largest size would halve in box steps is reduced while it
  // is decoded, so memory does not grow with it.
  ReducingSink reducer(largest);
  DecodedScale scale;
  // A name of none of our formats is read for what it holds.
  const PictureKind kind = SetKindOf(name, source);
  if (kind == PictureKind::kUnknown) {
    append_status(std::string(kSetUnsupportedTypeText));
    return {ConversionResult::kUnsupportedType, {}};
  }
  try {
    // Never below twice the largest size wanted: the filter needs room.
    picture = DecodeKind(kind, source, kIconSetLimits, 2 * largest, &reducer, &scale);
  } catch (const PictureTooLarge&) {
    append_status(std::string(kSetRefusalText));
    return {ConversionResult::kRefused, {}};
  }
  if (!reducer.Taken() && picture.Empty()) ThrowIconImageNotValid();

  std::vector<Picture> entries;
  std::vector<Hotspot> hotspots;
  {
    SquareFitter fitter = reducer.Taken() ? SquareFitter(reducer) : SquareFitter(picture);
    // The hotspot counts the picture's own pixels, however it was decoded.
    const PictureSize own = scale.denominator > 1 ? scale.own : PictureSize{fitter.Width(), fitter.Height()};
    const bool cursor = request.form == IconForm::kCur;
    CursorHotspots hotspot_of(request.hotspot);
    if (cursor) hotspot_of.Add(name, own);
    if (request.framing.trim && !fitter.TrimTransparentBorder()) throw InvalidPicture(std::string(kNothingToTrimText));
    std::vector<int> sizes = SizesFor(request, fitter.Width(), fitter.Height(), append_status);
    // Largest first: the fitter then reads the picture once.
    std::reverse(sizes.begin(), sizes.end());
    for (const int size : sizes) {
      entries.push_back(FitFramed(fitter, size, request.framing));
      if (cursor) {
        hotspots.push_back(
            FittedHotspot(hotspot_of.Of(0), {own, scale.denominator, fitter.Crop()}, size, request.framing.pad_percent));
      }
    }
  }
  return {ConversionResult::kConverted, WriteForm(request.form, entries, hotspots)};
}

namespace {

// One picture's set at `output_path`, in `output_folder`, from the picture
// opened as `source` at `picture_path`.
ConversionResult ConvertPictureToSet(std::unique_ptr<FileSource> source, const std::string& picture_path,
                                     const Folder& output_folder, const std::string& output_path,
                                     const IconSetRequest& request, const StatusSink& append_status) {
  const KeptSources sources{{source->Id()}, kIconWouldReplaceSource};
  const MadeIcon icon = IconSetOf(*source, picture_path, request, append_status);
  source.reset();
  if (icon.result != ConversionResult::kConverted) return icon.result;
  ReplaceFileContents(output_folder, output_path, icon.bytes, sources);
  append_status(SuccessText(output_path));
  return ConversionResult::kConverted;
}

}  // namespace

ConversionResult ConvertToIconSet(const std::string& chosen_path, const IconSetRequest& request,
                                  const StatusSink& append_status) {
  // The icon goes into the very folder the picture was read from.
  const Folder folder(chosen_path);
  return ConvertPictureToSet(std::make_unique<FileSource>(folder, chosen_path), chosen_path, folder,
                             SetPathFor(chosen_path, request.form), request, append_status);
}

}  // namespace mefa
