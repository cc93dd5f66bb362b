#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/allocator_tuning.h"

int main(int argc, char** argv) {
  mefa::TuneAllocatorForPictures();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return mefa::RunConvertCli(arguments, std::cout, std::cerr);
}
