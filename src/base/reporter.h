#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace veltrana {

// The one way out of the core: log lines (optionally also for the status line) and the progress
// bar of the running stage. Front ends implement it; stages never print.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void Log(const std::string& text, bool toStatus) = 0;
  virtual void ResetProgress(int position, int max, int step) = 0;
  virtual void StepProgress() = 0;
  // Runs `call` where the front end keeps its own state and waits until it has returned; an
  // exception that `call` throws reaches the caller. The desktop program runs it on its
  // user-interface thread (the job validation, a batch's input files); a front end without such
  // a thread runs it at once.
  virtual void Synchronously(const std::function<void()>& call) { call(); }
};

// What the status line shows for a logged text: up to 90 characters unchanged, a longer text as
// its first 44 characters, "..." and its last 43. Characters are counted as UTF-8 code points.
std::string StatusForm(std::string_view text);

// The progress bar's arithmetic: a minimum of 0, and every change keeps the position within 0
// and the maximum valid at that moment.
class ProgressState {
 public:
  // Sets the position, then the maximum, then the step, in that order.
  void Reset(int position, int max, int step);
  void Step();

  int position() const { return position_; }
  int max() const { return max_; }
  int step() const { return step_; }
  // Whole percent of the way from 0 to the maximum (0 when the maximum is 0).
  int Percent() const;

 private:
  void ClampPosition();
  int position_ = 0;
  int max_ = 100;
  int step_ = 1;
};

}  // namespace veltrana
