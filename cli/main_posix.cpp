#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"

// Paths arrive as the raw bytes of argv, exactly as the kernel will read them.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return mefa::RunConvertCli(arguments, mefa::WriteStandardOutput, mefa::WriteStandardError);
}
