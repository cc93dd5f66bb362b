#include "icon/program_resources.h"

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "core/byte_source.h"
#include "core/failures.h"

namespace mefa {
namespace {

constexpr std::uint32_t kCursorType = 1;
constexpr std::uint32_t kIconType = 3;
constexpr std::uint32_t kCursorGroupType = 12;
constexpr std::uint32_t kIconGroupType = 14;
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kGroupHeader = 6;
constexpr std::size_t kGroupEntry = 14;
constexpr std::size_t kIconDirEntry = 16;
constexpr std::size_t kHotspotBytes = 4;

[[noreturn]] void Damaged(const std::string& why) { throw InvalidPicture(std::string(kDamagedProgram) + why); }

// `count` bytes at `offset`, or "Not an icon file" / damaged when past the end.
std::vector<std::uint8_t> ReadAt(ByteSource& file, std::uint64_t offset, std::uint64_t count, bool header) {
  if (offset > file.Size() || count > file.Size() - offset) {
    if (header) ThrowNotAnIconFile();
    Damaged("data lies past the end of the file");
  }
  file.Seek(offset);
  return file.ReadBytes(count);
}

struct Section {
  std::uint32_t address;
  std::uint32_t raw_size;
  std::uint32_t raw_offset;
};

class Tree {
 public:
  Tree(ByteSource& file, std::vector<Section> sections, std::uint64_t root, std::uint32_t size)
      : file_(file), sections_(std::move(sections)), root_(root), size_(size) {}

  struct Entry {
    std::uint32_t name;
    std::uint32_t target;
  };

  // The entries of the directory at `offset` in the tree.
  std::vector<Entry> Directory(std::uint32_t offset) {
    if (!visited_.insert(offset).second) Damaged("the resource tree loops");
    const std::vector<std::uint8_t> head = Bytes(offset, 16);
    const ByteReader header(head);
    const std::size_t count = std::size_t{header.U16(12)} + header.U16(14);
    entries_ += count;
    if (entries_ > kMaxResourceEntries) Damaged("the resource tree has more than " + std::to_string(kMaxResourceEntries) + " entries");
    const std::vector<std::uint8_t> bytes = Bytes(std::uint64_t{offset} + 16, 8 * count);
    const ByteReader reader(bytes);
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back({reader.U32(8 * i), reader.U32(8 * i + 4)});
    return entries;
  }

  bool Seen(std::uint32_t offset) const { return visited_.contains(offset); }

  // A name entry's own name, as UTF-8.
  std::string Name(std::uint32_t offset) {
    const std::uint16_t length = ByteReader(Bytes(offset, 2)).U16(0);
    const std::vector<std::uint8_t> units = Bytes(std::uint64_t{offset} + 2, 2 * std::uint64_t{length});
    std::string name;
    for (std::size_t i = 0; i < units.size(); i += 2) {
      std::uint32_t c = units[i] | (std::uint32_t{units[i + 1]} << 8);
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < units.size()) {
        const std::uint32_t low = units[i + 2] | (std::uint32_t{units[i + 3]} << 8);
        if (low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
      if (c < 0x80) {
        name += static_cast<char>(c);
      } else if (c < 0x800) {
        name += static_cast<char>(0xC0 | (c >> 6));
        name += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        name += static_cast<char>(0xE0 | (c >> 12));
        name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        name += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        name += static_cast<char>(0xF0 | (c >> 18));
        name += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        name += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return name;
  }

  // A data entry: where its data lies in the file.
  ResourceData Data(std::uint32_t offset) {
    const std::vector<std::uint8_t> bytes = Bytes(offset, 16);
    const ByteReader entry(bytes);
    const std::uint32_t address = entry.U32(0);
    const std::uint32_t size = entry.U32(4);
    for (const Section& section : sections_) {
      if (address < section.address || address - section.address >= section.raw_size) continue;
      const std::uint32_t into = address - section.address;
      if (size > section.raw_size - into) Damaged("a resource runs past its section");
      const std::uint64_t at = std::uint64_t{section.raw_offset} + into;
      if (at > file_.Size() || size > file_.Size() - at) Damaged("a resource lies past the end of the file");
      return {at, size};
    }
    Damaged("a resource lies outside every section");
  }

 private:
  std::vector<std::uint8_t> Bytes(std::uint64_t offset, std::uint64_t count) {
    if (offset > size_ || count > size_ - offset) Damaged("the resource tree points past its end");
    return ReadAt(file_, root_ + offset, count, false);
  }

  ByteSource& file_;
  std::vector<Section> sections_;
  std::uint64_t root_;
  std::uint32_t size_;
  std::set<std::uint32_t> visited_;
  std::size_t entries_ = 0;
};

// The section table, and where the resource tree starts and how long it is.
Tree OpenTree(ByteSource& file, bool& has_resources) {
  const std::vector<std::uint8_t> dos = ReadAt(file, 0, 64, true);
  const std::uint32_t pe = ByteReader(dos).U32(0x3C);
  const std::vector<std::uint8_t> head = ReadAt(file, pe, 24, true);
  const ByteReader coff(head);
  if (coff.U32(0) != 0x00004550) ThrowNotAnIconFile();  // "PE\0\0"
  const std::uint16_t section_count = coff.U16(6);
  const std::uint16_t optional_size = coff.U16(20);
  const std::vector<std::uint8_t> optional = ReadAt(file, std::uint64_t{pe} + 24, optional_size, true);
  const ByteReader header(optional);
  if (optional.size() < 2) ThrowNotAnIconFile();
  const std::uint16_t magic = header.U16(0);
  if (magic != 0x10B && magic != 0x20B) ThrowNotAnIconFile();
  const std::size_t count_at = magic == 0x10B ? 92 : 108;
  std::uint32_t resource_address = 0;
  std::uint32_t resource_size = 0;
  if (optional.size() >= count_at + 4 && header.U32(count_at) > 2 && optional.size() >= count_at + 4 + 3 * 8) {
    resource_address = header.U32(count_at + 4 + 2 * 8);
    resource_size = header.U32(count_at + 4 + 2 * 8 + 4);
  }
  const std::vector<std::uint8_t> table =
      ReadAt(file, std::uint64_t{pe} + 24 + optional_size, 40 * std::uint64_t{section_count}, true);
  const ByteReader sections_reader(table);
  std::vector<Section> sections;
  for (std::size_t i = 0; i < section_count; ++i) {
    sections.push_back({sections_reader.U32(40 * i + 12), sections_reader.U32(40 * i + 16), sections_reader.U32(40 * i + 20)});
  }
  has_resources = resource_address != 0 && resource_size != 0;
  std::uint64_t root = 0;
  std::uint32_t size = 0;
  if (has_resources) {
    bool found = false;
    for (const Section& section : sections) {
      if (resource_address < section.address || resource_address - section.address >= section.raw_size) continue;
      const std::uint32_t into = resource_address - section.address;
      root = std::uint64_t{section.raw_offset} + into;
      // The tree reaches no further than its section holds.
      size = std::min(resource_size, section.raw_size - into);
      found = true;
      break;
    }
    if (!found) Damaged("the resource tree lies outside every section");
  }
  return Tree(file, std::move(sections), root, size);
}

std::uint32_t Offset(std::uint32_t target) { return target & ~kHighBit; }
bool IsDirectory(std::uint32_t target) { return (target & kHighBit) != 0; }

// Every name below one type, with its first language's data.
void ReadType(Tree& tree, std::uint32_t type_target, const std::function<void(const Tree::Entry&, ResourceData)>& found) {
  if (!IsDirectory(type_target)) Damaged("a resource type is no directory");
  for (const Tree::Entry& name : tree.Directory(Offset(type_target))) {
    if (!IsDirectory(name.target)) Damaged("a resource name is no directory");
    const std::vector<Tree::Entry> languages = tree.Directory(Offset(name.target));
    if (languages.empty()) continue;
    if (IsDirectory(languages.front().target)) {
      Damaged(tree.Seen(Offset(languages.front().target)) ? "the resource tree loops"
                                                          : "the resource tree is deeper than three levels");
    }
    found(name, tree.Data(languages.front().target));
  }
}

struct GroupEntry {
  std::array<std::uint8_t, kGroupEntry> fields;
  std::uint16_t id;
};

std::vector<GroupEntry> GroupEntries(ByteSource& file, const ResourceGroup& group) {
  if (group.data.bytes < kGroupHeader) Damaged("group " + group.name + " is cut short");
  const std::vector<std::uint8_t> bytes = ReadAt(file, group.data.offset, group.data.bytes, false);
  const ByteReader reader(bytes);
  const std::uint16_t type = reader.U16(2);
  if (reader.U16(0) != 0 || type != (group.cursor ? 2 : 1)) Damaged("group " + group.name + " has a wrong header");
  const std::size_t count = reader.U16(4);
  if (count == 0) Damaged("group " + group.name + " names no image");
  if (kGroupHeader + kGroupEntry * count > bytes.size()) Damaged("group " + group.name + " is cut short");
  std::vector<GroupEntry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto fields = reader.Slice(kGroupHeader + kGroupEntry * i, kGroupEntry);
    std::copy(fields.begin(), fields.end(), entries[i].fields.begin());
    entries[i].id = reader.U16(kGroupHeader + kGroupEntry * i + 12);
  }
  return entries;
}

std::vector<ResourceData> GroupImages(ByteSource& file, const ProgramResources& resources, const ResourceGroup& group,
                                      const std::vector<GroupEntry>& entries) {
  const auto& images = group.cursor ? resources.cursors : resources.icons;
  std::vector<ResourceData> found;
  std::uint64_t total = 0;
  for (const GroupEntry& entry : entries) {
    const auto image = images.find(entry.id);
    if (image == images.end()) {
      Damaged("group " + group.name + " names image " + std::to_string(entry.id) + ", which the program does not hold");
    }
    if (group.cursor && image->second.bytes < kHotspotBytes + 1) Damaged("cursor image " + std::to_string(entry.id) + " is cut short");
    if (image->second.bytes == 0) Damaged("icon image " + std::to_string(entry.id) + " is empty");
    total += image->second.bytes + kIconDirEntry;
    if (total > kMaxGroupBytes) Damaged("group " + group.name + " is larger than 64 MiB");
    found.push_back(image->second);
  }
  (void)file;
  return found;
}

}  // namespace

bool IsProgramStart(std::span<const std::uint8_t> head) { return head.size() >= 2 && head[0] == 'M' && head[1] == 'Z'; }

ProgramResources ReadProgramResources(ByteSource& file) {
  bool has_resources = false;
  Tree tree = OpenTree(file, has_resources);
  ProgramResources resources;
  if (!has_resources) return resources;
  std::vector<ResourceGroup> cursor_groups;
  for (const Tree::Entry& type : tree.Directory(0)) {
    if (IsDirectory(type.name)) continue;  // a named type is none of ours
    const auto number = [&](const Tree::Entry& name) -> std::string {
      return IsDirectory(name.name) ? tree.Name(Offset(name.name)) : std::to_string(name.name);
    };
    switch (type.name) {
      case kIconType:
      case kCursorType:
        ReadType(tree, type.target, [&](const Tree::Entry& name, ResourceData data) {
          if (IsDirectory(name.name)) return;  // images are named by number only
          (type.name == kIconType ? resources.icons : resources.cursors).emplace(name.name, data);
        });
        break;
      case kIconGroupType:
      case kCursorGroupType:
        ReadType(tree, type.target, [&](const Tree::Entry& name, ResourceData data) {
          const bool cursor = type.name == kCursorGroupType;
          (cursor ? cursor_groups : resources.groups).push_back({cursor, number(name), data});
        });
        break;
      default:
        break;
    }
  }
  resources.groups.insert(resources.groups.end(), cursor_groups.begin(), cursor_groups.end());
  return resources;
}

std::size_t CheckGroup(ByteSource& file, const ProgramResources& resources, const ResourceGroup& group) {
  const std::vector<GroupEntry> entries = GroupEntries(file, group);
  GroupImages(file, resources, group, entries);
  return entries.size();
}

std::vector<std::uint8_t> GroupAsIconFile(ByteSource& file, const ProgramResources& resources,
                                          const ResourceGroup& group) {
  const std::vector<GroupEntry> entries = GroupEntries(file, group);
  const std::vector<ResourceData> images = GroupImages(file, resources, group, entries);
  std::vector<std::uint8_t> out;
  PutU16(out, 0);
  PutU16(out, group.cursor ? 2 : 1);
  PutU16(out, static_cast<std::uint16_t>(entries.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(kGroupHeader + kIconDirEntry * entries.size());
  std::vector<std::vector<std::uint8_t>> data;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ByteReader fields(entries[i].fields);
    std::vector<std::uint8_t> bytes = ReadAt(file, images[i].offset, images[i].bytes, false);
    if (group.cursor) {
      // A cursor image starts with its hotspot; the group gives its width
      // and twice its height, as a bitmap's header does.
      const ByteReader hotspot(bytes);
      const std::uint16_t x = hotspot.U16(0);
      const std::uint16_t y = hotspot.U16(2);
      bytes.erase(bytes.begin(), bytes.begin() + kHotspotBytes);
      const std::uint16_t width = fields.U16(0);
      const std::uint16_t height = static_cast<std::uint16_t>(fields.U16(2) / 2);
      out.push_back(static_cast<std::uint8_t>(width >= 256 ? 0 : width));
      out.push_back(static_cast<std::uint8_t>(height >= 256 ? 0 : height));
      out.push_back(0);
      out.push_back(0);
      PutU16(out, x);
      PutU16(out, y);
    } else {
      out.insert(out.end(), entries[i].fields.begin(), entries[i].fields.begin() + 8);
    }
    PutU32(out, static_cast<std::uint32_t>(bytes.size()));
    PutU32(out, offset);
    offset += static_cast<std::uint32_t>(bytes.size());
    data.push_back(std::move(bytes));
  }
  for (const auto& bytes : data) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace mefa
