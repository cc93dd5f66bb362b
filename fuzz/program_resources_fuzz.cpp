// Any bytes through what --list and --extract do with a program: the
// resource tree read, every group checked and rebuilt as its icon file,
// and that file listed as an icon is. Each one succeeds or says why not.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/byte_source.h"
#include "core/failures.h"
#include "icon/ico_listing.h"
#include "icon/program_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mefa::MemorySource program(std::span<const std::uint8_t>(data, size));
  mefa::ProgramResources resources;
  try {
    resources = mefa::ReadProgramResources(program);
  } catch (const mefa::InvalidPicture&) {
    return 0;
  } catch (const mefa::ReadFailure&) {
    return 0;
  }
  for (const mefa::ResourceGroup& group : resources.groups) {
    try {
      const std::size_t count = mefa::CheckGroup(program, resources, group);
      const std::vector<std::uint8_t> icon = mefa::GroupAsIconFile(program, resources, group);
      if (icon.size() < 6 || icon[4] + 256u * icon[5] != count) std::abort();
      mefa::ListIco(icon);
    } catch (const mefa::InvalidPicture&) {
    } catch (const mefa::ReadFailure&) {
    }
  }
  return 0;
}
