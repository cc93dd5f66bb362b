#include "convert/master.h"

#include <algorithm>
#include <limits>

#include "convert/icon_from_sources.h"
#include "convert/icon_set.h"
#include "convert/picture_kind.h"
#include "core/failures.h"
#include "core/file_source.h"
#include "core/limits.h"
#include "core/straight_bgra.h"
#include "formats/svg_renderer.h"

namespace mefa {
namespace {

constexpr int kTrimmedSvgSide = 1024;

}  // namespace

std::unique_ptr<Master> Master::Read(const std::string& path, std::span<const int> sides, bool trim,
                                     const StatusSink& append_status, std::optional<ConversionResult>& refusal,
                                     bool check_scripting) {
  std::unique_ptr<Master> master(new Master());
  FileSource file(path);
  master->id_ = file.Id();
  const int largest = sides.empty() ? kLargestSetSize : *std::max_element(sides.begin(), sides.end());
  if (IsSvgPath(path)) {
    // One byte past the cap is enough to refuse a larger file.
    master->document_ = file.ReadBytes(std::min(file.Size(), kMaxSvgFileBytes + 1));
    std::vector<int> drawn(sides.begin(), sides.end());
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    if (trim) drawn = {kTrimmedSvgSide};
    std::vector<Picture> squares = RenderSvgSquares(master->document_, file.Stream(), drawn);
    if (check_scripting) master->scripting_ = CheckSvgScripting(master->document_, file.Stream());
    if (!trim) {
      for (std::size_t i = 0; i < drawn.size(); ++i) master->drawn_.emplace(drawn[i], std::move(squares[i]));
      return master;
    }
    master->picture_ = std::move(squares.front());
    master->fitter_ = std::make_unique<SquareFitter>(master->picture_);
  } else {
    const PictureKind kind = SetKindOf(path, file);
    if (kind == PictureKind::kUnknown) {
      append_status(std::string(kSetUnsupportedTypeText));
      refusal = ConversionResult::kUnsupportedType;
      return nullptr;
    }
    ReducingSink rows(largest);
    try {
      master->picture_ = DecodeKind(kind, file, kIconSetLimits, 2 * largest, &rows);
    } catch (const PictureTooLarge&) {
      append_status(std::string(kSetRefusalText));
      refusal = ConversionResult::kRefused;
      return nullptr;
    }
    if (rows.Taken()) {
      master->fitter_ = std::make_unique<SquareFitter>(rows);
    } else {
      if (master->picture_.Empty()) ThrowIconImageNotValid();
      master->fitter_ = std::make_unique<SquareFitter>(master->picture_);
    }
  }
  if (trim && !master->fitter_->TrimTransparentBorder()) throw InvalidPicture(std::string(kNothingToTrimText));
  return master;
}

int Master::Longer() const { return fitter_ && drawn_.empty() && !IsSvg() ? std::max(Width(), Height()) : std::numeric_limits<int>::max(); }
int Master::Width() const { return fitter_ ? fitter_->Width() : 0; }
int Master::Height() const { return fitter_ ? fitter_->Height() : 0; }

Picture Master::Square(int side) {
  const auto drawn = drawn_.find(side);
  if (drawn != drawn_.end()) return ToStraightBgra(drawn->second);  // a copy: sides may repeat
  if (!fitter_) ThrowIconImageNotValid();
  return fitter_->Fit(side);
}

}  // namespace mefa
