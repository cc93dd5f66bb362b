// Path helpers. Paths travel through the program as UTF-8 text and become
// filesystem paths only at the point of opening a file.
#pragma once

#include <filesystem>
#include <string>

namespace mefa {

std::filesystem::path PathFromUtf8(const std::string& text);
std::string PathToUtf8(const std::filesystem::path& path);
// The path made absolute against the current directory, "." and ".." resolved.
std::string AbsolutePathText(const std::string& path_utf8);

// Folder separators of the platform: on Windows a backslash, a slash or a
// colon ends a folder part; elsewhere only "/".
bool IsFolderSeparator(char c);
// Tail from the last point on, point included; empty when a separator
// follows the last point or there is no point.
std::string ExtensionOf(const std::string& path);
// Everything up to and including the last separator.
std::string FolderOf(const std::string& path);
// The part after the last separator.
std::string FileNameOf(const std::string& path);
// `name` in the folder `folder`: a "/" between them unless the folder ends
// in a separator.
std::string JoinedPath(const std::string& folder, const std::string& name);

}  // namespace mefa
