#pragma once

#include <atomic>
#include <string>

#include "job/scenery_job.h"
#include "planning/generate.h"

namespace veltrana {

class Reporter;

// Where the second line of the error report asks users to send their log.
inline constexpr const char* kSupportAddress = "support@veltrana.org";

// Where a front end keeps the job between runs, when it keeps it elsewhere than in
// WorkerContext's job and paths: the desktop program's window. The worker calls it only through
// Reporter::Synchronously.
class JobHost {
 public:
  virtual ~JobHost() = default;
  // Copies the job and the tool paths as they stand now into the run's.
  virtual void TakeJob(SceneryJob& job, ToolPaths& paths) = 0;
  // A batch's line: reads the input file into the front end's job as ReadInputFile does and
  // shows it.
  virtual void ReadInputFile(const std::string& path) = 0;
};

// What a front end hands to the worker for one run. The job and paths are the window's: a batch
// reads each input file into them, so a job stays shown (and runs again for an empty line).
struct WorkerContext {
  SceneryJob& job;
  ToolPaths& paths;
  RunFlags flags;
  std::atomic<bool>& cancel;
  Reporter& report;
  std::string batchFileName;
  bool batchStop = false;
  // When set, every run takes its job from here, and a batch reads its input files into it.
  JobHost* host = nullptr;
};

// How a run ended, for the front end's exit status.
// Ordered from best to worst: a batch ends with the worst outcome of its jobs.
enum class WorkerOutcome { Done, FinishedWithErrors, NotRunnable, Cancelled, Error };

// The worker's body: resets the progress bar, runs the mode's body and reports an error that
// escapes it (the error's message included). The front end clears the cancel request before it
// starts the worker, so a request made at any time after that cancels the run.
WorkerOutcome Execute(WorkerContext& context);

// The end-of-run handling: reports a cancellation. A request that came after the run had
// finished its work (the package was already in place) did not cancel it.
void TerminateRun(WorkerContext& context, WorkerOutcome outcome);

// The Cancel button: sets the request and says so. A run sees it at its next check.
void RequestCancel(std::atomic<bool>& cancel, Reporter& report);

// The batch loop: one input file per line of the batch file, each generated in turn; a job that
// raises an error stops the batch after saying which input file failed.
WorkerOutcome RunBatch(WorkerContext& context);

}  // namespace veltrana
