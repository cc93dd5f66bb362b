// Any bytes through what --list and --extract do with an icon (.ico, .cur
// or .icns alike): the listing's lines, then every image it finds decoded
// as extraction would, short of saving. Each one decodes or says why not.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/extract.h"
#include "convert/list_icon.h"
#include "core/byte_source.h"
#include "core/failures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mefa::MemorySource icon(std::span<const std::uint8_t>(data, size));
  try {
    mefa::ListIcon(icon);
  } catch (const mefa::InvalidPicture&) {
  } catch (const mefa::ReadFailure&) {
  }
  mefa::ExtractableImages found;
  try {
    found = mefa::ListExtractableImages(icon);
  } catch (const mefa::InvalidPicture&) {
    return 0;
  } catch (const mefa::ReadFailure&) {
    return 0;
  }
  std::vector<mefa::ExtractedShape> shapes;
  for (const mefa::ExtractableImage& image : found.images) {
    shapes.push_back(image.shape);
    std::string failure;
    const std::optional<mefa::Picture> picture = mefa::DecodeExtractableImage(icon, image, failure);
    if (!picture) {
      if (failure.empty()) std::abort();
      continue;
    }
    if (picture->Empty() || picture->Layout() != mefa::PixelLayout::kBgra32) std::abort();
  }
  if (mefa::ExtractedNames("x", shapes).size() != shapes.size()) std::abort();
  return 0;
}
