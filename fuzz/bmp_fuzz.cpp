// Any bytes through the BMP probe and loader and, for pictures an icon can
// hold, on through icon assembly and the .ico file image in memory. Every
// failure must be a clean mefa::Exception, and the probe must agree with the
// load.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "icon/ico_file.h"
#include "icon/icon_handle.h"
#include "imaging/bitmap.h"
#include "imaging/bmp_loader.h"
#include "imaging/errors.h"
#include "imaging/streams.h"

namespace {

// Larger declared pictures are refused by the command before decoding; the
// fuzzer leaves them alone so its memory goes on the parsing paths.
constexpr long long kMaxFuzzedSide = 4096;
constexpr int kMaxIconSide = 256;

void WriteIcon(const mefa::HBITMAP& store) {
  mefa::TBitmap picture;
  picture.SetHandle(store);
  mefa::TBitmap mask;
  mask.Canvas().Brush.Color = mefa::clBlack;
  mask.SetSize(picture.Width(), picture.Height());

  mefa::ICONINFO info;
  info.fIcon = mefa::kIconInfoTrue;
  info.hbmMask = mask.Handle();
  info.hbmColor = picture.Handle();
  try {
    const std::vector<std::uint8_t> file_image = mefa::BuildIcoFileImage(mefa::CreateIconIndirect(info));
    if (file_image.size() < 22) std::abort();  // header and directory entry at least
  } catch (const mefa::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  mefa::DeclaredSize declared;
  try {
    mefa::TBytesStream probe_stream(bytes);
    declared = mefa::ProbeBmp(probe_stream);
  } catch (const mefa::Exception&) {
    // The load must refuse it too.
    try {
      mefa::TBytesStream load_stream(bytes);
      mefa::LoadBmpStore(load_stream);
    } catch (const mefa::Exception&) {
      return 0;
    }
    std::abort();
  }
  if (declared.width > kMaxFuzzedSide || declared.height > kMaxFuzzedSide) return 0;

  mefa::HBITMAP store;
  try {
    mefa::TBytesStream load_stream(bytes);
    store = mefa::LoadBmpStore(load_stream);
  } catch (const mefa::EOutOfMemory&) {
    return 0;
  }
  // Anything else the probe let through, the load must take, at the same size.
  if (!store) {
    if (declared.width != 0 || declared.height != 0) std::abort();
    return 0;
  }
  if (store->Width() != declared.width || store->Height() != declared.height) std::abort();
  if (store->bits.size() != store->RowLength() * static_cast<std::size_t>(store->Height())) std::abort();

  if (store->Width() <= kMaxIconSide && store->Height() <= kMaxIconSide) WriteIcon(store);
  return 0;
}
