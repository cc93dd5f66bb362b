// Any bytes through the BMP decoder at icon limits and, when it gives a
// picture, on through the .ico writer; and through the rows path. A
// Failure or PictureTooLarge is an expected outcome; any other exception
// escapes and crashes the run.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/bmp.h"
#include "icon/ico_writer.h"
#include "rows_fuzz_exercise.h"

namespace {

// The decoded picture must be whole: its rows all there, within the limits.
void CheckPicture(const mefa::Picture& picture) {
  if (picture.Empty()) return;
  if (!mefa::kIconPictureLimits.Allow({picture.Width(), picture.Height()})) std::abort();
  if (picture.Bytes().size() != picture.RowBytes() * static_cast<std::size_t>(picture.Height())) std::abort();
  if (picture.RowBytes() != mefa::PaddedRowBytes(static_cast<std::uint64_t>(picture.Width()),
                                                 mefa::BitsPerPixel(picture.Layout()))) {
    std::abort();
  }
  if (picture.Palette().size() > 256) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mefa::fuzz::ExerciseRows(mefa::DecodeBmpToSink, std::span<const std::uint8_t>(data, size));
  mefa::MemorySource source(std::span<const std::uint8_t>(data, size));
  mefa::Picture picture;
  try {
    picture = mefa::DecodeBmp(source, mefa::kIconPictureLimits);
  } catch (const mefa::Failure&) {
    return 0;
  } catch (const mefa::PictureTooLarge&) {
    return 0;
  }
  CheckPicture(picture);
  if (picture.Empty()) return 0;
  try {
    const std::vector<std::uint8_t> file = mefa::WriteIco(picture);
    if (file.size() < 22) std::abort();  // header and directory entry at least
  } catch (const mefa::Failure&) {
  }
  return 0;
}
