// The system's words, as messages show them, for the failures tests provoke
// on every platform: errno texts on POSIX, Windows' own messages there.
#pragma once

#include <string>

namespace mefa::test {

std::string FileNotFoundText();
std::string FolderNotFoundText();
std::string AccessDeniedText();

}  // namespace mefa::test
