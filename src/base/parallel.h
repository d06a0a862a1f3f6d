#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/reporter.h"

namespace veltrana {

// Everything about threads that the stages use: how many, how to run work on them, how a text
// walk is shared out among them, and how their progress reaches the Reporter. The stages split
// their work so that the result is the same for any number of workers.

// The machine's cores, at most eight: the default of RunFlags::Workers, the number of threads
// that share a stage's work.
int WorkerCount();

// A callable run on a thread of its own while the calling thread goes on. Wait() returns once it
// is done and throws again what it threw; the destructor waits as well (dropping what it threw),
// so that no thread outlives the data it works on. When no thread can be had, the callable runs
// at once on the calling thread.
class BackgroundTask {
 public:
  explicit BackgroundTask(std::function<void()> work);
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  void Wait();

 private:
  void RunWork() noexcept;
  std::function<void()> work_;
  std::exception_ptr error_;
  std::thread thread_;
};

// Runs `work` on a thread of its own while the calling thread moves the progress bar: it is set
// to position 0 and maximum `expectedSteps`, and then steps about every `every` milliseconds until
// the work is done (standing at its maximum past it). Returns when the work is done and throws
// again what it threw. Only the calling thread reports. For a long step that tells nothing of
// its own progress, such as an outside program or a file being written.
void RunWithProgress(Reporter& report, int expectedSteps, const std::function<void()>& work,
                     int every = 100);

// Calls work(w, count) for w = 0 to count - 1 (a count below 1 counts as 1), each on its own
// thread except w = 0, which runs on the calling thread (so only it may report progress).
// Returns when all are done; the first exception thrown by any of them, in worker order, is
// thrown again here.
template <typename Work>
void RunWorkers(int count, Work&& work) {
  count = std::max(count, 1);
  std::vector<std::unique_ptr<BackgroundTask>> others;
  others.reserve(static_cast<std::size_t>(count - 1));
  for (int w = 1; w < count; ++w) {
    others.push_back(std::make_unique<BackgroundTask>([&work, w, count] { work(w, count); }));
  }
  std::exception_ptr error;
  try {
    work(0, count);
  } catch (...) {
    error = std::current_exception();
  }
  for (const auto& task : others) {
    try {
      task->Wait();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

// Progress of work shared out among workers, `steps` StepProgress calls in all for `items` items
// of work. Each worker tells how many of its own items it has done, now and then, in a slot of
// its own; when the thread that made the ticker tells, the items done by all so far turn into
// the steps due. Finish() makes the steps still due once the work is done, so the Reporter sees
// the same calls however the work was shared out.
class ProgressTicker {
 public:
  ProgressTicker(Reporter& report, int workers, long long items, long long steps);

  // Worker `w` has done `done` of its items.
  void Done(int w, long long done) {
    Slot& slot = slots_[static_cast<std::size_t>(w)];
    if (done < slot.next) return;
    slot.next = done + stride_;
    slot.done.store(done, std::memory_order_relaxed);
    if (std::this_thread::get_id() == caller_) Tell();
  }
  // On the thread that made the ticker, after all workers are done.
  void Finish();

 private:
  // One worker's count, on a cache line of its own.
  struct alignas(64) Slot {
    std::atomic<long long> done{0};
    long long next = 0;  // the count at which the worker tells again
  };
  void Tell();

  Reporter& report_;
  std::thread::id caller_;
  std::vector<Slot> slots_;
  long long items_;
  long long steps_;
  long long stride_;
  long long told_ = 0;
};

// Where a walk over the lines of a text has got to: ResetProgress(line / spacing, 99, 1) each
// time the line it moves to lies in a new hundredth of the text. Only the calling thread tells
// it. A part of the walk done on a worker keeps its positions until the calling thread knows
// that the part counts and tells them after those of the parts before it, so the Reporter sees
// the calls of one walk over the whole text however the walk was shared out.
class LineProgress {
 public:
  LineProgress(Reporter& report, std::size_t lines);

  // What one part of the walk has reached.
  class Part {
   public:
    // The walk has moved to `line`.
    void Moved(std::size_t line) {
      if (line < next_) return;
      const std::size_t position = line / spacing_;
      next_ = (position + 1) * spacing_;
      if (owner_ != nullptr) {
        owner_->Tell(position);
      } else {
        kept_.push_back(position);
      }
    }

   private:
    friend class LineProgress;
    Part(LineProgress* owner, std::size_t spacing, std::size_t from)
        : owner_(owner), spacing_(spacing), next_((from / spacing + 1) * spacing) {}
    LineProgress* owner_;  // null for a part walked on a worker
    std::size_t spacing_;
    std::size_t next_;  // the first line of the next new position
    std::vector<std::size_t> kept_;
  };

  // A part walked from line `from` on the calling thread, told as it goes.
  Part Told(std::size_t from) { return Part(this, spacing_, from); }
  // A part walked from line `from` on a worker, kept until Tell(part).
  Part Kept(std::size_t from) { return Part(nullptr, spacing_, from); }
  // On the calling thread: the positions a kept part reached.
  void Tell(const Part& part) {
    for (std::size_t position : part.kept_) Tell(position);
  }

 private:
  void Tell(std::size_t position);
  Reporter& report_;
  std::size_t spacing_;
  std::size_t told_ = 0;  // the stage told position 0 when it began
};

// Where to cut the lines [from, to) of a text into up to `parts` parts of about equal length for
// a walk: the first part begins at `from`, every other at the first line at or after its share's
// start that `opens` accepts (where a walk is in a known state, such as a patch header); parts
// that would begin at `to` or beyond are left out.
template <typename Opens>
std::vector<std::size_t> PartStarts(std::size_t from, std::size_t to, int parts, Opens&& opens) {
  std::vector<std::size_t> starts{from};
  for (int k = 1; k < parts; ++k) {
    std::size_t cut =
        from + (to - from) * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts);
    cut = std::max(cut, starts.back() + 1);
    while (cut < to && !opens(cut)) ++cut;
    if (cut >= to) break;
    starts.push_back(cut);
  }
  return starts;
}

// A walk over the lines of a text up to line `end`, shared out in parts: part k begins at
// starts[k] and is walked up to the next part's first line (the last part up to `partsEnd`) by
// walk(k, from, to, at), which returns where it stopped, the first line at or after `to` that the
// walk reaches as one walk over the whole text would from `from`, and tells `at` of each line it
// moves to. Part 0 runs on the calling thread, the others on workers at the same time. Then, in
// text order, a part counts when the one before it did, the walk before it stopped exactly at
// its first line (the seam) and joins(k) agrees that the walker before it is in the state the
// part assumed; merge(k) then takes it in. A part whose walk threw does not count. Last, part 0's
// walker goes on from where the last part that counted stopped up to `end`, on the calling
// thread. Returns how many parts counted.
template <typename Walk, typename Joins, typename Merge>
int WalkInParts(const std::vector<std::size_t>& starts, std::size_t partsEnd, std::size_t end,
                LineProgress& progress, Walk&& walk, Joins&& joins, Merge&& merge) {
  const std::size_t n = starts.size();
  std::vector<std::size_t> stops(n, 0);
  std::vector<unsigned char> walked(n, 0);  // bytes, not bits: each worker writes its own
  std::vector<LineProgress::Part> at;
  at.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    at.push_back(k == 0 ? progress.Told(starts[k]) : progress.Kept(starts[k]));
  }
  RunWorkers(static_cast<int>(n), [&](int w, int) {
    const auto k = static_cast<std::size_t>(w);
    const std::size_t to = k + 1 < n ? starts[k + 1] : partsEnd;
    if (k == 0) {
      stops[k] = walk(k, starts[k], to, at[k]);
    } else {
      try {
        stops[k] = walk(k, starts[k], to, at[k]);
      } catch (...) {
        return;  // the part does not count: the walk before it goes on instead
      }
    }
    walked[k] = 1;
  });
  std::size_t counted = 1;
  while (counted < n && walked[counted] != 0 && stops[counted - 1] == starts[counted] &&
         joins(counted)) {
    merge(counted);
    progress.Tell(at[counted]);
    ++counted;
  }
  walk(std::size_t{0}, stops[counted - 1], end, at[0]);
  return static_cast<int>(counted);
}

}  // namespace veltrana
