#include "convert/list_icon.h"

#include <array>

#include "convert/program_icons.h"
#include "core/failures.h"
#include "core/file_source.h"
#include "icon/icns_listing.h"
#include "icon/ico_listing.h"

namespace mefa {

std::vector<std::string> ListIconFile(const std::string& path) {
  FileSource source(path);
  return ListIcon(source);
}

std::vector<std::string> ListIcon(ByteSource& icon) {
  // A program may be larger than any icon; its reader keeps its own bounds.
  if (LooksLikeProgram(icon)) return ListProgramIcons(icon);
  if (icon.Size() > kMaxIcoListingBytes) ThrowNotAnIconFile();
  std::array<std::uint8_t, 4> head{};
  icon.Seek(0);
  icon.Read(head);
  if (IsIcnsStart(head)) return IcnsListingLines(ListIcns(icon));
  return ListingLines(ListIco(icon));
}

}  // namespace mefa
