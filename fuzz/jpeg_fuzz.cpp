// Any bytes through the JPEG decoder with the icon limits, then the .ico
// writer, and through the rows path; then again at each reduced scale the
// sets ask for, whole and as rows. A failure of ours or a refusal is an
// expected outcome; anything else, or a decoded picture that breaks its
// own shape, crashes.
#include <algorithm>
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

// Decoded to be at least `at_least` pixels on its longer side: a picture
// of the same shape, no larger, and not below that many (or its own size).
void CheckReduced(std::span<const std::uint8_t> bytes, const mefa::Picture& full, int at_least) {
  mefa::fuzz::ExerciseRows(
      [at_least](mefa::ByteSource& source, const mefa::PictureLimits& limits, mefa::RowSink& sink) {
        return mefa::DecodeJpeg(source, limits, at_least, &sink);
      },
      bytes);
  mefa::MemorySource source(bytes);
  const mefa::Picture reduced = mefa::DecodeJpeg(source, mefa::kIconPictureLimits, at_least);
  CheckPicture(reduced);
  const std::int64_t width = full.Width(), height = full.Height(), longer = std::max(width, height);
  const std::int64_t reduced_longer = std::max(reduced.Width(), reduced.Height());
  if (reduced_longer > longer || reduced_longer < std::min<std::int64_t>(at_least, longer)) std::abort();
  // Each side scaled alike, rounded up.
  if (std::abs(reduced.Width() * longer - width * reduced_longer) >= longer ||
      std::abs(reduced.Height() * longer - height * reduced_longer) >= longer) {
    std::abort();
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
  const int longer = std::max(picture.Width(), picture.Height());
  for (const int at_least : {1, (longer + 2) / 3, (longer + 1) / 2}) {
    try {
      CheckReduced(std::span<const std::uint8_t>(data, size), picture, at_least);
    } catch (const mefa::Failure&) {
      std::abort();  // decoded whole, it decodes at any scale
    }
  }
  return 0;
}
