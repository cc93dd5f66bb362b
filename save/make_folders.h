// The folders a set of files goes into, made when missing: the one the user
// named, and those the set lays out below it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/folder.h"

namespace mefa {

// Windows: why a link or a junction among the folders below the one the
// user named is not followed.
inline constexpr std::string_view kFolderLinkNotFollowed =
    "The folder is a link or a junction, which is not followed";

// Makes the folder `path_utf8` names and every missing folder above it,
// each with the permissions any new folder gets, and opens it. The system
// resolves the path as the user typed it, links included: they are the
// user's. A folder already there is kept as it is; something else by that
// name fails with CreateFailure ("Cannot create file ...") and the system's
// reason, as does a folder that cannot be made.
Folder MakeNamedFolder(const std::string& path_utf8);

// The folder `relative` ("hicolor/48x48/apps") names below `base`, whose
// path is `base_utf8`: each part is made when missing and opened from the
// folder above it, never looked up again by its path's text, and the files
// saved in the result land in the very folder checked. A link on the way is
// followed as the save follows one at a file's name: only the user's own,
// every hop checked, never one that leads nowhere (on Windows a link or
// junction is refused: kFolderLinkNotFollowed). Fails with CreateFailure
// naming the part.
Folder MakeFoldersBelow(const Folder& base, const std::string& base_utf8, const std::string& relative);

namespace detail {

// The names of `relative`'s parts, "/" between them; empty parts, "." and
// ".." are none.
std::vector<std::string> FolderParts(const std::string& relative);

}  // namespace detail

}  // namespace mefa
