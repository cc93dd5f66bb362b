#include "convert/list_icon.h"

#include <array>

#include "core/failures.h"
#include "core/file_source.h"
#include "icon/icns_listing.h"
#include "icon/ico_listing.h"

namespace mefa {

std::vector<std::string> ListIconFile(const std::string& path) {
  FileSource source(path);
  if (source.Size() > kMaxIcoListingBytes) ThrowNotAnIconFile();
  std::array<std::uint8_t, 4> head{};
  source.Read(head);
  if (IsIcnsStart(head)) return IcnsListingLines(ListIcns(source));
  return ListingLines(ListIco(source));
}

}  // namespace mefa
