#include "icon/icns_layout.h"

#include <algorithm>
#include <array>

namespace mefa {
namespace {

constexpr std::array<IcnsType, 10> kTypes{{
    {"ic04", 16, IcnsData::kArgb},
    {"ic05", 32, IcnsData::kArgb},
    {"ic11", 32, IcnsData::kPng},  // 16 @2x
    {"ic12", 64, IcnsData::kPng},  // 32 @2x
    {"ic07", 128, IcnsData::kPng},
    {"ic08", 256, IcnsData::kPng},
    {"ic13", 256, IcnsData::kPng},  // 128 @2x
    {"ic09", 512, IcnsData::kPng},
    {"ic14", 512, IcnsData::kPng},  // 256 @2x
    {"ic10", 1024, IcnsData::kPng},  // 512 @2x
}};

}  // namespace

std::span<const IcnsType> IcnsTypes() { return kTypes; }

const IcnsType* FindIcnsType(std::span<const std::uint8_t> name) {
  if (name.size() != 4) return nullptr;
  for (const IcnsType& type : kTypes) {
    if (std::equal(name.begin(), name.end(), type.name.begin())) return &type;
  }
  return nullptr;
}

bool IsIcnsSize(int side) {
  return std::any_of(kTypes.begin(), kTypes.end(), [side](const IcnsType& type) { return type.side == side; });
}

void PutU32BigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendIcnsElementHeader(std::vector<std::uint8_t>& out, std::string_view type, std::uint32_t data_bytes) {
  out.insert(out.end(), type.begin(), type.end());
  PutU32BigEndian(out, static_cast<std::uint32_t>(kIcnsElementHeaderBytes) + data_bytes);
}

}  // namespace mefa
