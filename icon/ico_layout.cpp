#include "icon/ico_layout.h"

#include "core/byte_source.h"

namespace mefa {

void AppendIcoHeader(std::vector<std::uint8_t>& out, std::uint16_t image_count, std::uint16_t type) {
  PutU16(out, 0);
  PutU16(out, type);
  PutU16(out, image_count);
}

void AppendIcoDirectoryEntry(std::vector<std::uint8_t>& out, int width, int height, unsigned bits,
                             std::uint32_t bytes, std::uint32_t offset) {
  out.push_back(static_cast<std::uint8_t>(width));  // 256 wraps to 0
  out.push_back(static_cast<std::uint8_t>(height));
  out.push_back(bits < 8 ? static_cast<std::uint8_t>(1u << bits) : 0);
  out.push_back(0);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint16_t>(bits));
  PutU32(out, bytes);
  PutU32(out, offset);
}

void AppendCurDirectoryEntry(std::vector<std::uint8_t>& out, int width, int height, int hotspot_x, int hotspot_y,
                             std::uint32_t bytes, std::uint32_t offset) {
  out.push_back(static_cast<std::uint8_t>(width));  // 256 wraps to 0
  out.push_back(static_cast<std::uint8_t>(height));
  out.push_back(0);
  out.push_back(0);
  PutU16(out, static_cast<std::uint16_t>(hotspot_x));
  PutU16(out, static_cast<std::uint16_t>(hotspot_y));
  PutU32(out, bytes);
  PutU32(out, offset);
}

void AppendBitmapInfoHeader(std::vector<std::uint8_t>& out, int width, int height, unsigned bits,
                            std::uint32_t colour_bytes) {
  PutU32(out, kBitmapInfoHeaderBytes);
  PutU32(out, static_cast<std::uint32_t>(width));
  PutU32(out, static_cast<std::uint32_t>(height) * 2);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint16_t>(bits));
  PutU32(out, 0);  // no compression
  PutU32(out, colour_bytes);
  for (int i = 0; i < 4; ++i) PutU32(out, 0);  // resolution, colours used and important
}

}  // namespace mefa
