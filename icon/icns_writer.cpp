#include "icon/icns_writer.h"

#include <map>
#include <string_view>

#include "core/failures.h"
#include "icon/icns_argb.h"
#include "icon/icns_layout.h"
#include "icon/icon_set_writer.h"

namespace mefa {

std::vector<std::uint8_t> WriteIcns(std::span<const Picture> entries) {
  if (entries.empty()) ThrowIconImageNotValid();
  std::map<int, const Picture*> by_side;
  for (const Picture& picture : entries) {
    if (picture.Layout() != PixelLayout::kBgra32 || picture.Width() != picture.Height() ||
        !IsIcnsSize(picture.Width()) || !by_side.emplace(picture.Width(), &picture).second) {
      ThrowIconImageNotValid();
    }
  }

  // Each size is encoded once, however many types hold it.
  struct Element {
    std::string_view type;
    const std::vector<std::uint8_t>* data;
  };
  std::map<std::pair<int, IcnsData>, std::vector<std::uint8_t>> encoded;
  std::vector<Element> elements;
  for (const IcnsType& type : IcnsTypes()) {
    const auto found = by_side.find(type.side);
    if (found == by_side.end()) continue;
    auto [at, added] = encoded.try_emplace({type.side, type.data});
    if (added) at->second = type.data == IcnsData::kArgb ? EncodeIcnsArgb(*found->second) : EncodePngEntry(*found->second);
    elements.push_back({type.name, &at->second});
  }

  const std::size_t toc_bytes = kIcnsElementHeaderBytes + 8 * elements.size();
  std::size_t total = kIcnsHeaderBytes + toc_bytes;
  for (const Element& element : elements) total += kIcnsElementHeaderBytes + element.data->size();
  if (total > UINT32_MAX) ThrowIconImageNotValid();

  constexpr std::string_view kMagic = "icns";
  std::vector<std::uint8_t> file(kMagic.begin(), kMagic.end());
  file.reserve(total);
  PutU32BigEndian(file, static_cast<std::uint32_t>(total));
  AppendIcnsElementHeader(file, "TOC ", static_cast<std::uint32_t>(toc_bytes - kIcnsElementHeaderBytes));
  for (const Element& element : elements) {
    file.insert(file.end(), element.type.begin(), element.type.end());
    PutU32BigEndian(file, static_cast<std::uint32_t>(kIcnsElementHeaderBytes + element.data->size()));
  }
  for (const Element& element : elements) {
    AppendIcnsElementHeader(file, element.type, static_cast<std::uint32_t>(element.data->size()));
    file.insert(file.end(), element.data->begin(), element.data->end());
  }
  return file;
}

}  // namespace mefa
