// The files a drop brings: the window and each preview cell take them.
#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace mefa::window {

// Dropped items that are files on this machine, in their order; anything
// else (web links, remote files) is left out without a word.
std::vector<std::string> LocalFilesOf(const QMimeData* dropped);

}  // namespace mefa::window
