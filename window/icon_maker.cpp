#include "window/icon_maker.h"

#include <algorithm>
#include <utility>

#include "convert/icon_from_sources.h"
#include "convert/icon_request.h"
#include "convert/picture_kind.h"
#include "convert/printable_text.h"
#include "convert/replace_entry.h"
#include "core/failures.h"

namespace mefa::window {
namespace {

// The sizes as the drop-down names a list that is no preset.
std::string ListLabel(const std::vector<int>& sizes) {
  std::string text = "Sizes:";
  for (std::size_t i = 0; i < sizes.size(); ++i) text += (i == 0 ? " " : ", ") + std::to_string(sizes[i]);
  return text;
}

}  // namespace

std::optional<std::string> SizesListProblem(std::string_view list) {
  const std::optional<std::vector<int>> sizes = ParseSizeList(list);
  if (!sizes) {
    return "'" + EscapedPath(list) + "' is not a list of sizes from 16 to 256 nor windows, windows-all, minimal or favicon";
  }
  // The window writes .ico files only.
  return SizesProblem(IconForm::kIco, *sizes);
}

std::string_view SetDialogFilter() {
#ifdef _WIN32
  // Windows builds draw no SVG.
  return "Images|*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.gif;*.png;*.webp";
#else
  return "Images|*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.gif;*.png;*.webp;*.svg";
#endif
}

IconMaker::IconMaker()
    : choices_{{kOneImageChoice, {}},
               {"Windows: 16 to 256", *ParseSizeList("windows")},
               {"Windows, every scale: 16 to 256", *ParseSizeList("windows-all")},
               {"Minimal: 16 to 256", *ParseSizeList("minimal")},
               {"Favicon: 16, 32, 48", *ParseSizeList("favicon")}} {}

void IconMaker::Choose(std::size_t index) {
  if (index < choices_.size()) chosen_ = index;
}

bool IconMaker::ChooseList(std::string_view list) {
  if (SizesListProblem(list)) return false;
  const std::optional<std::vector<int>> sizes = ParseSizeList(list);
  // A preset, or a list that says the same, is its own entry.
  const auto same = std::find_if(choices_.begin() + 1, choices_.end(),
                                 [&sizes](const SizeChoice& choice) { return choice.sizes == *sizes; });
  if (same != choices_.end()) {
    chosen_ = static_cast<std::size_t>(same - choices_.begin());
    return true;
  }
  choices_.push_back({ListLabel(*sizes), *sizes});
  chosen_ = choices_.size() - 1;
  return true;
}

std::string_view IconMaker::DialogFilter() const { return MakesSets() ? SetDialogFilter() : kDialogFilter; }

ConversionResult IconMaker::Convert(const std::string& picture_path, const StatusSink& append_status) {
  if (!MakesSets()) return ConvertPicture(picture_path, append_status);
  const IconSetRequest request{choices_[chosen_].sizes, false};
  const std::string icon_path = SetIconPathFor(picture_path);
  const ConversionResult result = ConvertSetBeside(picture_path, request, append_status);
  if (result == ConversionResult::kConverted) {
    replaced_.clear();
    ReadBack(icon_path);
  }
  return result;
}

std::vector<std::string> IconMaker::PathsNamedBy(const std::string& picture_path) const {
  if (!MakesSets()) return PathsInMessagesAbout(picture_path);
  return {picture_path, SetIconPathFor(picture_path)};
}

std::vector<std::string> IconMaker::PathsNamedByReplacing(const std::string& picture_path) const {
  std::vector<std::string> paths{picture_path};
  if (last_icon_) paths.push_back(last_icon_->path);
  return paths;
}

ConversionResult IconMaker::Replace(int size, const std::string& picture_path, const StatusSink& append_status) {
  if (!last_icon_) throw Failure("No icon set has been made yet");
  const std::string icon_path = last_icon_->path;
  const ConversionResult result = ReplaceIconImage(icon_path, size, picture_path, append_status);
  if (result == ConversionResult::kConverted) {
    replaced_.insert(size);
    ReadBack(icon_path);
  }
  return result;
}

void IconMaker::ReadBack(const std::string& icon_path) {
  // What a reader of the file gets, not the pixels that were written.
  last_icon_.reset();
  ShownIcon shown{icon_path, {}};
  for (IconImage& image : ReadIconImages(icon_path)) {
    const int size = std::max(image.width, image.height);
    shown.images.push_back({size, std::move(image.picture), replaced_.contains(size)});
  }
  std::stable_sort(shown.images.begin(), shown.images.end(),
                   [](const ShownImage& a, const ShownImage& b) { return a.size < b.size; });
  last_icon_ = std::move(shown);
}

}  // namespace mefa::window
