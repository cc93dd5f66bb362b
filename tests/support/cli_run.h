// The companion's command run in the test's own process, with what it
// wrote to each stream.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"
#include "convert/convert_picture.h"

namespace mefa::test {

struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};

CliRun RunCli(const std::vector<std::string>& arguments, const Converter& convert = ConvertPicture);

}  // namespace mefa::test
