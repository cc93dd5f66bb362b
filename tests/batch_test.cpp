// mefa-pix-convert -j: several files at once, the same text as one by one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/batch.h"
#include "cli/cli.h"
#include "convert/convert_picture.h"
#include "core/failures.h"
#include "core/paths.h"

namespace mefa {
namespace {

// Everything written, in order, each piece tagged with its stream.
struct CliRun {
  int status = 0;
  std::string log;
};

// Both sinks append to one log, so a comparison covers the order between the streams as well as
// the text. The lock allows them to be called from several threads.
CliRun RunCli(std::vector<std::string> arguments, const Converter& convert) {
  CliRun run;
  std::mutex mutex;
  run.status = RunConvertCli(
      arguments,
      [&](std::string_view text) {
        const std::lock_guard lock(mutex);
        run.log += "out:" + std::string(text);
      },
      [&](std::string_view text) {
        const std::lock_guard lock(mutex);
        run.log += "err:" + std::string(text);
      },
      convert);
  return run;
}

// Stands in for the conversion: the earlier a file, the longer it takes, so
// that later files finish first; some files fail, some are refused, and
// each says several lines.
class SlowConverter {
 public:
  // Reads the number out of the name: "f3.png" gives "3.png", and stoi stops at the dot. Numbers
  // must stay below 12 for the sleep to be positive: f0 takes 60 ms, f11 takes 5.
  ConversionResult operator()(const std::string& path, const StatusSink& append_status) {
    const int number = std::stoi(FileNameOf(path).substr(1));
    const int now = ++active_;
    int seen = most_active_;
    // Raises the maximum without a lock. A failed exchange reloads `seen`, and the loop ends once
    // another thread has recorded a count at least as high.
    while (now > seen && !most_active_.compare_exchange_weak(seen, now)) {
    }
    append_status("starting " + FileNameOf(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (12 - number)));
    append_status("middle of " + FileNameOf(path));
    // Counted out before the throw, so that a failing file does not stay active for ever.
    --active_;
    // f1, f5 and f9 throw; f2, f6 and f10 are refused.
    if (number % 4 == 1) ThrowBitmapImageNotValid();
    return number % 4 == 2 ? ConversionResult::kRefused : ConversionResult::kConverted;
  }
  int MostActive() const { return most_active_; }

 private:
  std::atomic<int> active_{0};
  std::atomic<int> most_active_{0};
};

std::vector<std::string> Files(int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) files.push_back("f" + std::to_string(i) + ".png");
  return files;
}

TEST(Batch, SeveralAtOnceWriteExactlyWhatOneByOneWrites) {
  for (const int count : {1, 2, 12}) {
    auto one_by_one = Files(count);
    one_by_one.insert(one_by_one.begin(), {"-j", "1"});
    SlowConverter sequential;
    // Passed by reference: the atomics make the converter uncopyable, and its counter is read
    // after the run.
    const CliRun expected = RunCli(one_by_one, std::ref(sequential));
    EXPECT_EQ(sequential.MostActive(), 1);

    for (const std::vector<std::string>& option : {std::vector<std::string>{"-j", "4"}, {"--jobs=3"}, {"-j8"}}) {
      auto parallel = Files(count);
      parallel.insert(parallel.begin(), option.begin(), option.end());
      SlowConverter converter;
      const CliRun run = RunCli(parallel, std::ref(converter));
      EXPECT_EQ(run.log, expected.log) << option.front() << " with " << count << " files";
      EXPECT_EQ(run.status, expected.status);
      // A single file can never overlap another, whatever the job count.
      if (count > 1) {
        EXPECT_GT(converter.MostActive(), 1) << "ran one by one";
      }
    }
  }
  SlowConverter default_jobs;
  EXPECT_EQ(RunCli(Files(3), std::ref(default_jobs)).status, kExitSomeNotConverted) << "f1 fails";
}

// a.png, a.bmp and ./a.png all write a.ico: never two of them at once.
TEST(Batch, NamesForTheSameIconNeverRunAtOnce) {
  // Guards the map and both maxima, which the converter touches from several threads.
  std::mutex mutex;
  std::map<std::string, int> active;
  int most_for_one_icon = 0;
  std::atomic<int> running{0};
  int most_running = 0;
  const Converter converter = [&](const std::string& path, const StatusSink&) {
    const std::string icon = OutputPathFor(path);
    {
      const std::lock_guard lock(mutex);
      // Counted by output path, so a.png, a.bmp and ./a.png share one entry, as do b.png and
      // b.jpg.
      most_for_one_icon = std::max(most_for_one_icon, ++active[icon]);
      most_running = std::max(most_running, ++running);
    }
    // Sleeps with the lock released; holding it would keep the other conversions from overlapping.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::lock_guard lock(mutex);
    --active[icon];
    --running;
    return ConversionResult::kConverted;
  };
  const CliRun run = RunCli({"-j", "6", "a.png", "b.png", "a.bmp", "c.png", "./a.png", "d.gif", "b.jpg"}, converter);
  EXPECT_EQ(run.status, kExitAllConverted);
  EXPECT_EQ(most_for_one_icon, 1);
  // Without this, a run that took the files one by one would pass too.
  EXPECT_GT(most_running, 1);
}

TEST(Batch, JobCountsOutsideOneTo256AreUsageErrors) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-j", "0", "a.png"}, {"-j"}, {"--jobs=x", "a.png"}, {"-j257", "a.png"},
        {"--jobs", "-1", "a.png"}, {"-j", "1000000000000", "a.png"}}) {
    // The converter succeeds at once, so a usage status can only come from the arguments.
    const CliRun run = RunCli(arguments, [](const std::string&, const StatusSink&) { return ConversionResult::kConverted; });
    EXPECT_EQ(run.status, kExitUsage) << arguments.front() << " " << (arguments.size() > 1 ? arguments[1] : "");
  }
}

TEST(Batch, UsesTheProcessorsThisProgramMayUse) {
  const unsigned count = UsableProcessorCount();
  EXPECT_GE(count, 1u);
  // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
  EXPECT_LE(count, std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace mefa
