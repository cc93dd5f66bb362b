#include "convert/program_icons.h"

#include <algorithm>
#include <array>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/folder.h"
#include "icon/ico_listing.h"
#include "icon/program_resources.h"
#include "save/replace_file.h"

namespace mefa {
namespace {

// Every group checked before anything is listed or written.
ProgramResources CheckedResources(ByteSource& file, std::vector<std::size_t>* counts) {
  ProgramResources resources = ReadProgramResources(file);
  if (resources.groups.empty()) throw InvalidPicture(std::string(kNoProgramIcons));
  for (const ResourceGroup& group : resources.groups) {
    const std::size_t count = CheckGroup(file, resources, group);
    if (counts != nullptr) counts->push_back(count);
  }
  return resources;
}

std::string SafeName(const std::string& name) {
  std::string safe;
  for (const char c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    safe += kept ? c : '_';
  }
  return safe;
}

}  // namespace

bool LooksLikeProgram(ByteSource& file) {
  std::array<std::uint8_t, 2> head{};
  file.Seek(0);
  const std::size_t got = file.Read(head);
  file.Seek(0);
  return got == head.size() && IsProgramStart(head);
}

std::vector<std::string> ListProgramIcons(ByteSource& file) {
  std::vector<std::size_t> counts;
  const ProgramResources resources = CheckedResources(file, &counts);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < resources.groups.size(); ++i) {
    const ResourceGroup& group = resources.groups[i];
    lines.push_back(std::string(group.cursor ? "cursor" : "icon") + " group " + group.name + " (" +
                    std::to_string(counts[i]) + (counts[i] == 1 ? " image):" : " images):"));
    const std::vector<std::uint8_t> icon = GroupAsIconFile(file, resources, group);
    for (const std::string& line : ListingLines(ListIco(icon))) lines.push_back("  " + line);
  }
  return lines;
}

std::string GroupFileName(const std::string& base, const std::string& name, bool cursor,
                          std::vector<std::string>& taken) {
  const std::string stem = base + "-" + SafeName(name);
  const std::string extension = cursor ? ".cur" : ".ico";
  std::string file = stem + extension;
  for (int number = 2; std::find(taken.begin(), taken.end(), file) != taken.end(); ++number) {
    file = stem + "-" + std::to_string(number) + extension;
  }
  taken.push_back(file);
  return file;
}

ExtractionResult ExtractProgramIcons(const Folder& folder, const std::string& path, ByteSource& file,
                                     const std::vector<FileId>& sources, const ExtractionSink& saved) {
  std::vector<std::size_t> counts;
  const ProgramResources resources = CheckedResources(file, &counts);
  const std::string base = PathLessExtension(path);
  std::vector<std::string> taken;
  ExtractionResult result;
  for (std::size_t i = 0; i < resources.groups.size(); ++i) {
    const ResourceGroup& group = resources.groups[i];
    const std::string name = GroupFileName(base, group.name, group.cursor, taken);
    ReplaceFileContents(folder, name, GroupAsIconFile(file, resources, group), KeptSources{sources, kIconWouldReplaceSource});
    saved(std::string(group.cursor ? "Cursor" : "Icon") + " group " + group.name + " (" + std::to_string(counts[i]) +
              (counts[i] == 1 ? " image" : " images") + ") saved in: " + name,
          {name});
    ++result.written;
  }
  return result;
}

}  // namespace mefa
