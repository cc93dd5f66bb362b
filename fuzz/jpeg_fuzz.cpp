// Any bytes through the JPEG decoder with the icon limits, then the .ico
// writer, and through the rows path. A failure of ours or a refusal is an
// expected outcome; anything else, or a decoded picture that breaks its
// own shape, crashes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/jpeg.h"
#include "icon/ico_writer.h"
#include "rows_fuzz_exercise.h"

namespace {

void CheckPicture(const mefa::Picture& picture) {
  if (picture.Empty() || picture.Width() > 256 || picture.Height() > 256) std::abort();
  if (picture.Layout() == mefa::PixelLayout::kBgr24) {
    if (!picture.Palette().empty()) std::abort();
    return;
  }
  if (picture.Layout() != mefa::PixelLayout::kIndexed8) std::abort();
  const std::size_t colours = picture.Palette().size();
  if (colours == 0 || colours > 236) std::abort();
  for (int y = 0; y < picture.Height(); ++y) {
    for (std::uint8_t index : picture.Row(y).first(static_cast<std::size_t>(picture.Width()))) {
      if (index >= colours) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mefa::fuzz::ExerciseRows(
      [](mefa::ByteSource& source, const mefa::PictureLimits& limits, mefa::RowSink& sink) {
        return mefa::DecodeJpeg(source, limits, 0, &sink);
      },
      std::span<const std::uint8_t>(data, size));
  mefa::MemorySource source(std::span<const std::uint8_t>(data, size));
  mefa::Picture picture;
  try {
    picture = mefa::DecodeJpeg(source, mefa::kIconPictureLimits);
  } catch (const mefa::PictureTooLarge& refusal) {
    if (mefa::kIconPictureLimits.Allow(refusal.Size())) std::abort();
    return 0;
  } catch (const mefa::Failure&) {
    return 0;
  }
  CheckPicture(picture);
  if (mefa::WriteIco(picture).empty()) std::abort();
  return 0;
}
