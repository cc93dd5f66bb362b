/*
 * Hands the arguments after the program name to RunConvertCli, with output going through the
 * buffered C streams, and returns its result as the exit status.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto write_out = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); };
  // Status lines already written stay ahead of a failure's line.
  const auto write_err = [](std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
  };
  return mefa::RunConvertCli(arguments, write_out, write_err);
}
