#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/parallel.h"

namespace veltrana {
namespace {

// Records the progress calls, and whether any came from another thread than the test's.
class ProgressRecorder : public Reporter {
 public:
  void Log(const std::string&, bool) override {}
  void ResetProgress(int position, int, int) override {
    Check();
    positions.push_back(position);
  }
  void StepProgress() override {
    Check();
    ++steps;
  }
  std::vector<int> positions;
  int steps = 0;
  bool otherThread = false;

 private:
  void Check() {
    if (std::this_thread::get_id() != test_) otherThread = true;
  }
  std::thread::id test_ = std::this_thread::get_id();
};

TEST(RunWorkers, EveryWorkerRunsOnceTheFirstOnTheCallingThread) {
  for (int count : {-1, 0, 1, 3, 8}) {
    const int expected = std::max(count, 1);
    std::vector<int> runs(static_cast<std::size_t>(expected), 0);
    std::thread::id first;
    RunWorkers(count, [&](int w, int n) {
      EXPECT_EQ(n, expected);
      ++runs[static_cast<std::size_t>(w)];
      if (w == 0) first = std::this_thread::get_id();
    });
    EXPECT_EQ(runs, std::vector<int>(static_cast<std::size_t>(expected), 1)) << count;
    EXPECT_EQ(first, std::this_thread::get_id()) << count;
  }
}

TEST(RunWorkers, TheFirstFailureInWorkerOrderComesBackAfterAllAreDone) {
  std::atomic<int> finished{0};
  try {
    RunWorkers(4, [&](int w, int) {
      ++finished;
      if (w == 1 || w == 3) throw std::runtime_error("worker " + std::to_string(w));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "worker 1");
  }
  EXPECT_EQ(finished.load(), 4);
}

TEST(BackgroundTask, WaitReturnsItsFailureAndTheEndWaitsForIt) {
  std::atomic<bool> done{false};
  {
    BackgroundTask task([&] {
      for (int i = 0; i < 1000; ++i) std::this_thread::yield();
      done = true;
    });
  }
  EXPECT_TRUE(done.load());

  BackgroundTask failing([] { throw std::runtime_error("lost"); });
  EXPECT_THROW(failing.Wait(), std::runtime_error);
  EXPECT_NO_THROW(failing.Wait());  // told once

  int value = 0;
  BackgroundTask setting([&] { value = 42; });
  setting.Wait();
  EXPECT_EQ(value, 42);
}

TEST(ProgressTicker, AllStepsFromTheCallingThreadHoweverTheWorkIsShared) {
  struct Case {
    int workers;
    long long itemsPerWorker;
    long long steps;
  };
  const std::vector<Case> cases = {{1, 10, 3}, {3, 5000, 99}, {8, 3000, 7}, {8, 0, 5}, {3, 7, 0}};
  for (const Case& c : cases) {
    ProgressRecorder report;
    ProgressTicker ticker(report, c.workers, c.itemsPerWorker * c.workers, c.steps);
    int stepsAfterOwnWork = -1;
    RunWorkers(c.workers, [&](int w, int) {
      for (long long i = 1; i <= c.itemsPerWorker; ++i) ticker.Done(w, i);
      if (w == 0) stepsAfterOwnWork = report.steps;
    });
    ticker.Finish();
    EXPECT_EQ(report.steps, c.steps) << c.workers << " workers";
    EXPECT_FALSE(report.otherThread);
    EXPECT_LE(stepsAfterOwnWork, c.steps);
    // One worker alone tells as it goes: all its steps are due when its work is done.
    if (c.workers == 1) {
      EXPECT_EQ(stepsAfterOwnWork, c.steps);
    }
  }
}

TEST(PartStarts, SharesCutAtTheNextOpeningLineAndLateOnesLeftOut) {
  struct Case {
    std::size_t from, to;
    int parts;
    int opensEvery;  // lines where i % opensEvery == 5 open a part
    std::vector<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {0, 100, 4, 10, {0, 25, 55, 75}}, {0, 100, 1, 10, {0}},
      {0, 100, 4, 90, {0, 95}},    // the later shares find no opening line before 100
      {20, 100, 2, 10, {20, 65}},  // shares of the lines from 20
      {0, 3, 8, 1, {0, 1, 2}},     // every part at least one line long
      {0, 100, 3, 1000, {0}},      // no opening line at all
  };
  for (const Case& c : cases) {
    const auto starts = PartStarts(c.from, c.to, c.parts, [&](std::size_t i) {
      return c.opensEvery == 1 || i % static_cast<std::size_t>(c.opensEvery) == 5;
    });
    EXPECT_EQ(starts, c.expected) << c.from << ".." << c.to << " in " << c.parts;
  }
}

// A text of `jumps.size()` lines whose walk moves from line i to line i + jumps[i]: the lines a
// walk visits, shared out in parts.
struct JumpWalk {
  explicit JumpWalk(std::vector<std::size_t> lineJumps) : jumps(std::move(lineJumps)) {}

  // Walks in `parts` parts cut at lines divisible by 10; part `failing` throws, and joins
  // refuses part `refused`.
  std::vector<std::size_t> Walk(int parts, ProgressRecorder& report, int& counted,
                                std::size_t failing = 0, std::size_t refused = 0) const {
    const std::size_t count = jumps.size();
    const auto starts = PartStarts(0, count, parts, [](std::size_t i) { return i % 10 == 0; });
    std::vector<std::vector<std::size_t>> visited(starts.size());
    LineProgress progress(report, count);
    counted = WalkInParts(
        starts, count, count, progress,
        [&](std::size_t k, std::size_t from, std::size_t to, LineProgress::Part& at) {
          std::size_t i = from;
          while (i < to) {
            if (k == failing && k > 0 && i > from + 5) throw std::runtime_error("part fails");
            visited[k].push_back(i);
            i += jumps[i];
            at.Moved(i);
          }
          return i;
        },
        [&](std::size_t k) { return k != refused || k == 0; },
        [&](std::size_t k) {
          visited[0].insert(visited[0].end(), visited[k].begin(), visited[k].end());
        });
    return visited[0];
  }
  std::vector<std::size_t> jumps;
};

TEST(WalkInParts, GivesTheLinesAndProgressOfOneWalk) {
  std::vector<std::size_t> even(4000, 1);
  std::vector<std::size_t> skipping = even;
  for (std::size_t i = 0; i < skipping.size(); i += 37) skipping[i] = 1 + i % 23;
  skipping[990] = 300;  // over several cuts and hundredths at once
  for (const bool skips : {false, true}) {
    const JumpWalk text(skips ? skipping : even);
    ProgressRecorder one;
    int counted = 0;
    const auto lines = text.Walk(1, one, counted);
    EXPECT_EQ(counted, 1);
    for (int parts = 2; parts <= 8; ++parts) {
      ProgressRecorder report;
      EXPECT_EQ(text.Walk(parts, report, counted), lines) << parts << " parts";
      EXPECT_EQ(report.positions, one.positions) << parts << " parts";
      EXPECT_FALSE(report.otherThread);
      if (!skips) {
        EXPECT_EQ(counted, parts);  // every cut is a line the walk reaches
      }
    }
  }
}

TEST(WalkInParts, APartThatFailsOrIsRefusedIsWalkedAgainByTheFirst) {
  const JumpWalk text(std::vector<std::size_t>(1000, 1));
  ProgressRecorder one;
  int counted = 0;
  const auto lines = text.Walk(1, one, counted);
  struct Case {
    std::size_t failing, refused;
    int counted;
  };
  for (const Case& c : {Case{2, 0, 2}, Case{0, 3, 3}, Case{1, 0, 1}}) {
    ProgressRecorder report;
    EXPECT_EQ(text.Walk(5, report, counted, c.failing, c.refused), lines);
    EXPECT_EQ(counted, c.counted);
    EXPECT_EQ(report.positions, one.positions);
  }
}

}  // namespace
}  // namespace veltrana
