/*
 * Runs jobs on several threads while their text comes out in job order. Each worker loops in Work:
 * it takes the next index, waits for earlier jobs that share a key, runs the job without the lock,
 * then marks it done and hands on whatever text is now due. One mutex guards the counters and the
 * done flags, and one condition variable announces finished jobs.
 */
#include "cli/batch.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace mefa {
namespace {

struct HeldText {
  bool to_err = false;
  std::string text;
};

struct JobState {
  std::vector<HeldText> texts;
  bool done = false;
  bool succeeded = false;
};

class Batch {
 public:
  Batch(const std::vector<BatchJob>& jobs, const TextOut& out, const TextOut& err)
      : jobs_(jobs), out_(out), err_(err), states_(jobs.size()), earlier_sharing_(jobs.size()) {
    // The latest earlier job per key is enough: it waited for the ones
    // before it.
    std::map<std::string, std::size_t> last_with_key;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      for (const std::string& key : jobs[i].keys) {
        const auto [found, fresh] = last_with_key.try_emplace(key, i);
        if (fresh) continue;
        // A job that lists one key twice finds itself here and must not wait for itself. With jobs
        // 0, 1 and 2 on one key, 1 waits for 0 and 2 for 1.
        if (found->second != i) earlier_sharing_[i].push_back(found->second);
        found->second = i;
      }
    }
  }

  void Work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      if (next_ == jobs_.size()) return;
      const std::size_t index = next_++;
      // Earlier jobs on the same files have been taken already, so waiting
      // for them cannot stall the batch.
      const std::vector<std::size_t>& earlier = earlier_sharing_[index];
      changed_.wait(lock, [&] {
        return std::all_of(earlier.begin(), earlier.end(), [&](std::size_t e) { return states_[e].done; });
      });
      lock.unlock();
      // Only this worker touches the job's texts until done is set under the lock, so they are
      // gathered without it.
      JobState& state = states_[index];
      bool succeeded = false;
      try {
        succeeded = jobs_[index].run([&state](std::string_view text) { state.texts.push_back({false, std::string(text)}); },
                                     [&state](std::string_view text) { state.texts.push_back({true, std::string(text)}); });
      } catch (...) {
        // An exception leaving a thread's function would end the program, so it counts as a failed
        // job instead.
        succeeded = false;
      }
      lock.lock();
      state.succeeded = succeeded;
      state.done = true;
      HandOnFinished();
      changed_.notify_all();
    }
  }

  bool AllSucceeded() const {
    return std::all_of(states_.begin(), states_.end(), [](const JobState& state) { return state.succeeded; });
  }

 private:
  // Called with the lock held, so that text goes out in one order.
  void HandOnFinished() {
    // Stops at the first unfinished job: if job 1 ends before job 0, its text waits, and the end
    // of job 0 hands on both.
    while (handed_on_ < states_.size() && states_[handed_on_].done) {
      for (const HeldText& held : states_[handed_on_].texts) (held.to_err ? err_ : out_)(held.text);
      states_[handed_on_].texts.clear();
      ++handed_on_;
    }
  }

  const std::vector<BatchJob>& jobs_;
  const TextOut& out_;
  const TextOut& err_;
  std::vector<JobState> states_;
  std::vector<std::vector<std::size_t>> earlier_sharing_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;
  std::size_t handed_on_ = 0;
};

}  // namespace

bool RunBatch(const std::vector<BatchJob>& jobs, unsigned workers, const TextOut& out, const TextOut& err) {
  if (workers <= 1 || jobs.size() <= 1) {
    // As always: each line out as soon as it is known.
    bool all_succeeded = true;
    for (const BatchJob& job : jobs) {
      if (!job.run(out, err)) all_succeeded = false;
    }
    return all_succeeded;
  }
  Batch batch(jobs, out, err);
  // The calling thread works too: 8 workers and 3 jobs give a count of 3, so 2 threads are
  // started.
  const auto count = static_cast<unsigned>(std::min<std::size_t>(workers, jobs.size()));
  std::vector<std::thread> threads;
  threads.reserve(count - 1);
  for (unsigned i = 1; i < count; ++i) threads.emplace_back([&batch] { batch.Work(); });
  batch.Work();
  for (std::thread& thread : threads) thread.join();
  return batch.AllSucceeded();
}

}  // namespace mefa
