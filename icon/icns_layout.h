// The parts of an .icns file: big-endian lengths, four-letter element
// types, and which type holds which size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mefa {

inline constexpr std::size_t kIcnsHeaderBytes = 8;  // "icns", the file's length
inline constexpr std::size_t kIcnsElementHeaderBytes = 8;  // type, length with this header

enum class IcnsData { kArgb, kPng };

struct IcnsType {
  std::string_view name;  // four letters
  int side = 0;           // pixels (an @2x type's are twice its points)
  IcnsData data = IcnsData::kPng;
};

// The modern types, in the order they are written: 16 and 32 as ARGB
// (which is what macOS reads in ic04 and ic05), the rest as PNG.
std::span<const IcnsType> IcnsTypes();

// The type named by four bytes, or nullptr for one not in the table.
const IcnsType* FindIcnsType(std::span<const std::uint8_t> name);

// The sizes some type holds: 16, 32, 64, 128, 256, 512, 1024.
bool IsIcnsSize(int side);

void PutU32BigEndian(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendIcnsElementHeader(std::vector<std::uint8_t>& out, std::string_view type, std::uint32_t data_bytes);

}  // namespace mefa
