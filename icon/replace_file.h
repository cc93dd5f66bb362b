// Writing a whole file so that it either appears complete or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/byte_sink.h"

namespace mefa {

// Why a link at the target is not followed.
inline constexpr std::string_view kForeignLinkNotFollowed =
    "The link belongs to another user in a shared folder and is not followed";
inline constexpr std::string_view kLinkLeadsNowhere = "The link leads to a file that does not exist";

// Writes the bytes to a new file in the target's folder, flushes it to the
// disk and renames it over the target. A link at the target is followed
// when the user or the folder's owner owns it, never when someone else's
// link sits in a sticky folder others may write, and never when it leads
// nowhere. A replaced file the user owns keeps its permission bits (never
// setuid, setgid or sticky); any other file gets those of a new file.
// Fails with CreateFailure ("Cannot create file ...") when the file cannot
// be created or the target cannot be replaced, and WriteFailure ("Stream
// write error") when the bytes do not all reach the disk; in both cases
// the temporary file is removed and the target is as it was.
void ReplaceFileContents(const std::string& path_utf8, std::span<const std::uint8_t> bytes);

// The same with the contents made while they are written: `write_contents`
// hands its pieces, in order, to the sink it is given. A failure it throws
// leaves the target as it was.
using ContentsWriter = std::function<void(const ByteSink& out)>;
void ReplaceFileContents(const std::string& path_utf8, const ContentsWriter& write_contents);

}  // namespace mefa
