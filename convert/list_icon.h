// The listing command: what an icon file holds, as lines to show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mefa {

// No icon needs more: 65535 entries of 256 x 256 would, but no reader takes them.
inline constexpr std::uint64_t kMaxIcoListingBytes = 64ull * 1024 * 1024;

// Reads the file entry by entry, never whole, and gives the listing's
// lines: an .icns file's (by its first bytes) as icon/icns_listing.h has
// them, an .ico or .cur file's as icon/ico_listing.h. Fails with the exceptions of core/failures.h:
// "Not an icon file" for a file that is none, or larger than
// kMaxIcoListingBytes.
std::vector<std::string> ListIconFile(const std::string& path);

}  // namespace mefa
