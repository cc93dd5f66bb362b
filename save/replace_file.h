// Writing a whole file so that it either appears complete or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_sink.h"
#include "core/file_id.h"
#include "core/folder.h"

namespace mefa {

// Why a link at the target is not followed.
inline constexpr std::string_view kForeignLinkNotFollowed =
    "The link belongs to another user in a shared folder and is not followed";
inline constexpr std::string_view kLinkLeadsNowhere = "The link leads to a file that does not exist";
// Windows: a symbolic link or junction at the target is left alone.
inline constexpr std::string_view kLinkNotReplaced = "The file is a link, which is neither followed nor replaced";

// Why a FIFO, a device or a socket at the target is left alone.
inline constexpr std::string_view kTargetNotRegularFile = "It exists and is not a regular file";

// What new contents were made from. A target that is one of these files,
// however it is named or linked, is refused with `refusal` followed by the
// path, before anything is written: the sources are the user's.
struct KeptSources {
  std::vector<FileId> files;
  std::string_view refusal;
};
inline constexpr std::string_view kIconWouldReplaceSource = "The icon would replace its own source ";
inline constexpr std::string_view kImageWouldReplaceIcon = "The image would replace its own icon ";

// Writes the bytes to a new file in the target's folder, flushes it to the
// disk and renames it over the target. A link at the target is followed
// only when the user owns it (every link on the way), and never when it
// leads nowhere; the target must be a regular file. A replaced file keeps
// its permission bits (never setuid, setgid or sticky) and, where the user
// may set it, its group, else the group bits are cleared; run as the
// administrator, its owner too. A new name gets those of any new file.
// Fails with CreateFailure ("Cannot create file ...") when the file cannot
// be created or the target cannot be replaced, and WriteFailure ("Stream
// write error") when the bytes do not all reach the disk; in both cases
// the temporary file is removed and the target is as it was, also when the
// program is ended by SIGINT, SIGTERM or SIGHUP meanwhile.
void ReplaceFileContents(const std::string& path_utf8, std::span<const std::uint8_t> bytes);

// The same with the contents made while they are written: `write_contents`
// hands its pieces, in order, to the sink it is given. A failure it throws
// leaves the target as it was.
using ContentsWriter = std::function<void(const ByteSink& out)>;
void ReplaceFileContents(const std::string& path_utf8, const ContentsWriter& write_contents);

// The same for the file `path_utf8` names in `folder`, found there by its
// last part; the whole path is for messages.
void ReplaceFileContents(const Folder& folder, const std::string& path_utf8, std::span<const std::uint8_t> bytes);
void ReplaceFileContents(const Folder& folder, const std::string& path_utf8, const ContentsWriter& write_contents);
void ReplaceFileContents(const Folder& folder, const std::string& path_utf8, std::span<const std::uint8_t> bytes,
                         const KeptSources& sources);
void ReplaceFileContents(const Folder& folder, const std::string& path_utf8, const ContentsWriter& write_contents,
                         const KeptSources& sources);

}  // namespace mefa
