#pragma once

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace veltrana {

// How many threads share a stage's work: the machine's cores, at most eight. The stages split
// their work so that the result is the same for any count.
inline int WorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

// Calls work(w, count) for w = 0 to count - 1, each on its own thread except w = 0, which runs
// on the calling thread (so only it may report progress). Returns when all are done; the first
// exception thrown by any of them is thrown again here.
template <typename Work>
void RunWorkers(int count, Work&& work) {
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(count));
  auto guarded = [&](int w) {
    try {
      work(w, count);
    } catch (...) {
      errors[static_cast<std::size_t>(w)] = std::current_exception();
    }
  };
  for (int w = 1; w < count; ++w) {
    try {
      threads.emplace_back(guarded, w);
    } catch (...) {
      guarded(w);  // no thread to be had: do its share here
    }
  }
  guarded(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace veltrana
