#include "base/parallel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace veltrana {

int WorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

BackgroundTask::BackgroundTask(std::function<void()> work) : work_(std::move(work)) {
  try {
    thread_ = std::thread([this] { RunWork(); });
  } catch (...) {
    RunWork();  // no thread to be had: the work is done here
  }
}

BackgroundTask::~BackgroundTask() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundTask::Wait() {
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void BackgroundTask::RunWork() noexcept {
  try {
    work_();
  } catch (...) {
    error_ = std::current_exception();
  }
}

void RunWithProgress(Reporter& report, int expectedSteps, const std::function<void()>& work,
                     int every) {
  report.ResetProgress(0, std::max(expectedSteps, 1), 1);
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  BackgroundTask task([&] {
    struct Done {
      std::mutex& mutex;
      std::condition_variable& changed;
      bool& done;
      ~Done() {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
      }
    } tell{mutex, changed, done};
    work();
  });
  std::unique_lock<std::mutex> lock(mutex);
  while (!changed.wait_for(lock, std::chrono::milliseconds(every), [&] { return done; })) {
    lock.unlock();
    report.StepProgress();
    lock.lock();
  }
  lock.unlock();
  task.Wait();
}

ProgressTicker::ProgressTicker(Reporter& report, int workers, long long items, long long steps)
    : report_(report),
      caller_(std::this_thread::get_id()),
      slots_(static_cast<std::size_t>(std::max(workers, 1))),
      items_(items),
      steps_(steps),
      // Each worker tells its count about a thousand times at most: often enough for the bar,
      // seldom enough that the workers do not contend for the slots.
      stride_(std::max(1LL, items / std::max(workers, 1) / 1024)) {}

void ProgressTicker::Tell() {
  if (items_ <= 0) return;
  long long done = 0;
  for (const Slot& slot : slots_) done += slot.done.load(std::memory_order_relaxed);
  // Through double: steps × items may not fit in 64 bits, and the last steps come from Finish.
  const auto due = std::min(
      steps_, static_cast<long long>(static_cast<double>(steps_) * static_cast<double>(done) /
                                     static_cast<double>(items_)));
  for (; told_ < due; ++told_) report_.StepProgress();
}

void ProgressTicker::Finish() {
  for (; told_ < steps_; ++told_) report_.StepProgress();
}

LineProgress::LineProgress(Reporter& report, std::size_t lines)
    : report_(report), spacing_(std::max<std::size_t>(1, lines == 0 ? 0 : (lines - 1) / 100)) {}

void LineProgress::Tell(std::size_t position) {
  if (position <= told_) return;
  told_ = position;
  report_.ResetProgress(static_cast<int>(std::min<std::size_t>(position, std::size_t{1} << 30)), 99,
                        1);
}

}  // namespace veltrana
