#include <windows.h>

#include "core/paths_windows.h"
#include "support/system_texts.h"

namespace mefa::test {

std::string FileNotFoundText() { return WindowsErrorText(ERROR_FILE_NOT_FOUND); }
std::string FolderNotFoundText() { return WindowsErrorText(ERROR_PATH_NOT_FOUND); }
std::string AccessDeniedText() { return WindowsErrorText(ERROR_ACCESS_DENIED); }

}  // namespace mefa::test
