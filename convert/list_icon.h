// The listing command: what an icon file holds, as lines to show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mefa {

class ByteSource;

// No icon needs more: 65535 entries of 256 x 256 would, but no reader takes them.
inline constexpr std::uint64_t kMaxIcoListingBytes = 64ull * 1024 * 1024;

// Reads the file entry by entry, never whole, and gives the listing's
// lines: an .icns file's (by its first bytes) as icon/icns_listing.h has
// them, an .ico or .cur file's as icon/ico_listing.h. Fails with the exceptions of core/failures.h:
// "Not an icon file" for a file that is none, or larger than
// kMaxIcoListingBytes.
std::vector<std::string> ListIconFile(const std::string& path);

// The same lines from an icon's bytes, wherever they are held.
std::vector<std::string> ListIcon(ByteSource& icon);

}  // namespace mefa
