// The parts of an .ico file as the published layout has them, shared by the
// one-image writer and the set writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mefa {

inline constexpr std::size_t kIcoHeaderBytes = 6;
inline constexpr std::size_t kIcoDirectoryEntryBytes = 16;
inline constexpr std::uint32_t kBitmapInfoHeaderBytes = 40;

inline constexpr std::uint16_t kIcoTypeIcon = 1;
inline constexpr std::uint16_t kIcoTypeCursor = 2;

// Reserved 0, the type (1 icon, 2 cursor), the number of images.
void AppendIcoHeader(std::vector<std::uint8_t>& out, std::uint16_t image_count, std::uint16_t type = kIcoTypeIcon);

// One directory entry: a side of 256 stored as 0, a colour count only
// below 8 bits, one plane, and the depth in the bit count, so that readers
// keep a 32-bit image's alpha.
void AppendIcoDirectoryEntry(std::vector<std::uint8_t>& out, int width, int height, unsigned bits,
                             std::uint32_t bytes, std::uint32_t offset);

// A cursor's directory entry: as an icon's, but where an icon keeps its
// planes and depth, the hotspot's column and row.
void AppendCurDirectoryEntry(std::vector<std::uint8_t>& out, int width, int height, int hotspot_x, int hotspot_y,
                             std::uint32_t bytes, std::uint32_t offset);

// A bitmap image's 40-byte header; its height counts the AND mask's rows
// too.
void AppendBitmapInfoHeader(std::vector<std::uint8_t>& out, int width, int height, unsigned bits,
                            std::uint32_t colour_bytes);

}  // namespace mefa
