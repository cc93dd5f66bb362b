// The icons and cursors a Windows program or library (PE32 or PE32+)
// carries in its resources: found by walking the resource tree, bounded,
// and given back as the .ico or .cur file each group was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mefa {

class ByteSource;

// Why a program's resources cannot be read; each message follows it.
inline constexpr std::string_view kDamagedProgram = "The program's resources are damaged: ";
inline constexpr std::string_view kNoProgramIcons = "The program holds no icons or cursors";

// No tree of real programs comes near these: more entries than this, all
// levels together, and the file is refused rather than walked.
inline constexpr std::size_t kMaxResourceEntries = 1u << 18;
// One group's images together, as an .ico file may be listed.
inline constexpr std::uint64_t kMaxGroupBytes = 64ull * 1024 * 1024;

// Where a resource's data lies in the file.
struct ResourceData {
  std::uint64_t offset = 0;
  std::uint32_t bytes = 0;
};

struct ResourceGroup {
  bool cursor = false;
  std::string name;  // its number, or its own name as UTF-8
  ResourceData data;
};

struct ProgramResources {
  std::vector<ResourceGroup> groups;  // icon groups, then cursor groups, each in the tree's order
  std::map<std::uint32_t, ResourceData> icons;    // the images, by number
  std::map<std::uint32_t, ResourceData> cursors;  // (the first language of each)
};

// Whether the first bytes are a program's ("MZ").
bool IsProgramStart(std::span<const std::uint8_t> head);

// Reads the headers, the section table and the resource tree: the type,
// name and language levels, no deeper. Every offset and count is checked
// against the file and the resource section before it is used; a
// directory met twice (a looping tree) or more than kMaxResourceEntries
// entries fail. Fails with InvalidPicture "Not an icon file" for a file
// that is no PE32 or PE32+ program, and kDamagedProgram and why for a tree
// that breaks the format. Reads no group's data.
ProgramResources ReadProgramResources(ByteSource& file);

// One group as the file it was made from: its directory (an icon's
// fields as the group gives them, a cursor's hotspot from its image) and
// each image's data in order. Holds this group's data only; fails with
// kDamagedProgram and why for a group that breaks the format, names an
// image the program does not hold, or is larger than kMaxGroupBytes.
std::vector<std::uint8_t> GroupAsIconFile(ByteSource& file, const ProgramResources& resources,
                                          const ResourceGroup& group);

// The same checks without the images' data: how many images it names.
std::size_t CheckGroup(ByteSource& file, const ProgramResources& resources, const ResourceGroup& group);

}  // namespace mefa
