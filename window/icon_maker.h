// What the window does, whichever toolkit draws it: the sizes chosen, the
// conversion they call for, the last icon set written (read back from its
// file) and a hand-made picture put in for one of its sizes. The Qt and
// the Windows window only show this and pass the user's actions on.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_picture.h"
#include "convert/icon_set.h"
#include "core/picture.h"

namespace mefa::window {

// The drop-down's label; the accelerator is the letter after '&'.
inline constexpr char kSizesLabel[] = "Icon sizes:";
inline constexpr char kSizesLabelWithAccelerator[] = "Icon &sizes:";

// The drop-down's first choice: the one-image conversion.
inline constexpr char kOneImageChoice[] = "One image at the picture's size";

// Why a --sizes LIST cannot choose the window's sizes, or nothing when it
// can: a list that is none, or sizes above 256, which no .ico holds (the
// companion's reason, word for word). Without the program's name.
std::optional<std::string> SizesListProblem(std::string_view list);

struct SizeChoice {
  std::string label;
  std::vector<int> sizes;  // empty: one image at the picture's size
};

// The dialog's filter in set mode: every name the set conversion takes
// (any case; the dialogs match patterns without regard to case).
std::string_view SetDialogFilter();

// One image of the last icon, as the preview shows it.
struct ShownImage {
  int size = 0;
  Picture picture;        // kBgra32 as read back from the file
  bool replaced = false;  // put in by hand
};

struct ShownIcon {
  std::string path;
  std::vector<ShownImage> images;  // ascending sizes
};

class IconMaker {
 public:
  // The one-image choice, then the windows, minimal and favicon presets;
  // the first is chosen.
  IconMaker();

  const std::vector<SizeChoice>& Choices() const { return choices_; }
  std::size_t Chosen() const { return chosen_; }
  // An index past the choices is ignored.
  void Choose(std::size_t index);
  // A --sizes LIST: a preset chooses its own entry, any other list a new
  // last entry ("Sizes: 16, 32"). False, choosing nothing, when
  // SizesListProblem finds one.
  bool ChooseList(std::string_view list);
  bool MakesSets() const { return !choices_[chosen_].sizes.empty(); }

  // The file dialog's filter for the current choice.
  std::string_view DialogFilter() const;

  // Converts one picture as the choice asks: the one-image conversion as it
  // always was, or an icon set as the companion's --sizes makes it (an SVG
  // drawn at each size). A set written becomes the last icon. Failures
  // leave as the conversion's exceptions and leave the last icon as it was.
  ConversionResult Convert(const std::string& picture_path, const StatusSink& append_status);

  // The paths a conversion's messages may name, to be escaped.
  std::vector<std::string> PathsNamedBy(const std::string& picture_path) const;
  std::vector<std::string> PathsNamedByReplacing(const std::string& picture_path) const;

  // The last icon set written, or nothing yet (and never in one-image mode
  // before a set was made).
  const std::optional<ShownIcon>& LastIcon() const { return last_icon_; }

  // Puts the picture in for the last icon's image of that size (see
  // ReplaceIconImage); the icon is then read back again. Without a last
  // icon, or a size it does not hold, fails and changes nothing.
  ConversionResult Replace(int size, const std::string& picture_path, const StatusSink& append_status);

 private:
  void ReadBack(const std::string& icon_path);

  std::vector<SizeChoice> choices_;
  std::size_t chosen_ = 0;
  std::optional<ShownIcon> last_icon_;
  std::set<int> replaced_;  // sizes of the last icon put in by hand
};

}  // namespace mefa::window
