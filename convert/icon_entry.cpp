#include "convert/icon_entry.h"

#include "core/byte_source.h"
#include "formats/png.h"

namespace mefa {

Picture DecodeIconEntry(std::span<const std::uint8_t> data, const PictureLimits& limits) {
  if (!IsPngData(data)) return DecodeIcoBitmap(data, limits);
  MemorySource source(data);
  return DecodePng(source, limits);
}

}  // namespace mefa
