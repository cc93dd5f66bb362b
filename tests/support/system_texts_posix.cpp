#include <cerrno>

#include "core/failures.h"
#include "support/system_texts.h"

namespace mefa::test {

std::string FileNotFoundText() { return ErrnoText(ENOENT); }
std::string FolderNotFoundText() { return ErrnoText(ENOENT); }
std::string AccessDeniedText() { return ErrnoText(EACCES); }

}  // namespace mefa::test
