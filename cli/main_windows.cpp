#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include "cli/cli.h"
#include "cli/console.h"
#include "core/paths_windows.h"

// Paths arrive as UTF-16 and stay exact in the program's UTF-8.
int wmain(int argc, wchar_t** argv) {
  // Bytes out as they are: no "\r\n" for "\n", as on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(mefa::Utf8FromWide(argv[i]));
  return mefa::RunConvertCli(arguments, mefa::WriteStandardOutput, mefa::WriteStandardError);
}
