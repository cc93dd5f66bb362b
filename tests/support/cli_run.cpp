/*
 * Runs RunConvertCli in the calling process, with callbacks that append each piece of output to
 * the returned CliRun.
 */
#include "support/cli_run.h"

namespace mefa::test {

CliRun RunCli(const std::vector<std::string>& arguments, const Converter& convert) {
  CliRun run;
  run.status = RunConvertCli(
      arguments, [&](std::string_view text) { run.out += text; }, [&](std::string_view text) { run.err += text; },
      convert);
  return run;
}

}  // namespace mefa::test
