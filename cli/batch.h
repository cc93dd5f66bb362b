// Several files converted at once, their text in the order of the files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace mefa {

struct BatchJob {
  // What the job reads and writes, as file-system identities: jobs that
  // share any key never run at once, and run in the order given.
  std::vector<std::string> keys;
  // Converts one file, its text to out and err; true when it succeeded.
  std::function<bool(const TextOut& out, const TextOut& err)> run;
};

// Runs the jobs with up to `workers` at a time. What each job writes is
// held until every job before it has been handed on, so out and err get
// exactly what running them one after another would give. True when every
// job succeeded.
bool RunBatch(const std::vector<BatchJob>& jobs, unsigned workers, const TextOut& out, const TextOut& err);

// How many processors this program may run on.
unsigned UsableProcessorCount();

}  // namespace mefa
