#include <string>
#include <vector>

#include "cli/cli.h"

// Paths arrive as the raw bytes of argv, exactly as the kernel will read them.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return mefa::RunConvertCliOnConsole(arguments);
}
