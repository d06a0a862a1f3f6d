#pragma once

#include <QThread>
#include <atomic>
#include <functional>
#include <string>

#include "base/reporter.h"
#include "job/scenery_job.h"
#include "planning/run_body.h"

namespace veltrana {

class TfrmMain;

// The window's side of the reporter: every call runs on the user-interface thread. From the
// worker it is a blocking hand-over (the worker waits until the line or the bar has been shown,
// so nothing is overwritten or reordered); on the user-interface thread it is a plain call.
class WindowReporter : public Reporter {
 public:
  explicit WindowReporter(TfrmMain& window) : window_(window) {}
  void Log(const std::string& text, bool toStatus) override;
  void ResetProgress(int position, int max, int step) override;
  void StepProgress() override;
  void Synchronously(const std::function<void()>& call) override;

 private:
  TfrmMain& window_;
};

// One run on its own thread; one object per run. It holds the run's copy of the job, which it
// takes from the window when the run starts (and a batch at each of its input files).
class TMyThread : public QThread {
  Q_OBJECT

 public:
  TMyThread(TfrmMain& window, RunFlags flags, std::atomic<bool>& cancel, std::string batchFileName);

  WorkerContext& context() { return context_; }
  // Runs `body` on the thread instead of a generation run (the image import).
  void SetBody(std::function<WorkerOutcome(WorkerContext&)> body) { body_ = std::move(body); }
  WorkerOutcome outcome() const { return outcome_; }

 protected:
  void run() override;

 private:
  WindowReporter reporter_;
  SceneryJob job_;
  ToolPaths paths_;
  WorkerContext context_;
  WorkerOutcome outcome_ = WorkerOutcome::Error;
  std::function<WorkerOutcome(WorkerContext&)> body_;
};

}  // namespace veltrana
