#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/paths_windows.h"

// Paths arrive as UTF-16 and stay exact in the program's UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(mefa::Utf8FromWide(argv[i]));
  return mefa::RunConvertCliOnConsole(arguments);
}
