#include "convert/list_icon.h"

#include "core/failures.h"
#include "core/file_source.h"
#include "icon/ico_listing.h"

namespace mefa {

std::vector<std::string> ListIconFile(const std::string& path) {
  FileSource source(path);
  if (source.Size() > kMaxIcoListingBytes) ThrowNotAnIconFile();
  return ListingLines(ListIco(source));
}

}  // namespace mefa
