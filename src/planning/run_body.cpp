#include "planning/run_body.h"

#include <chrono>
#include <exception>
#include <thread>

#include "ac3d/ac3d_writer.h"
#include "base/errors.h"
#include "base/reporter.h"
#include "job/input_file.h"
#include "model/run.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

WorkerOutcome FromRun(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Done:
      return WorkerOutcome::Done;
    case RunOutcome::FinishedWithErrors:
      return WorkerOutcome::FinishedWithErrors;
    case RunOutcome::NotRunnable:
      return WorkerOutcome::NotRunnable;
    case RunOutcome::Cancelled:
      break;
  }
  return WorkerOutcome::Cancelled;
}

// A run works on the job as it stands when the run starts; edits made later do not reach it.
void TakeJob(WorkerContext& context) {
  if (context.host == nullptr) return;
  context.report.Synchronously([&] { context.host->TakeJob(context.job, context.paths); });
}

void ReadBatchInputFile(WorkerContext& context, const std::string& path) {
  if (path.empty()) return;  // the job already shown runs again
  if (context.host == nullptr) {
    ReadInputFile(path, context.job, context.paths, context.report);
    return;
  }
  context.report.Synchronously([&] { context.host->ReadInputFile(path); });
}

RunOutcome GenerateJob(WorkerContext& context) {
  TakeJob(context);
  Run run(context.job, context.paths, context.flags, context.cancel, context.report);
  return GenerateXPlane(run);
}

// A later outcome of a batch only makes the whole result worse, never better.
WorkerOutcome Worse(WorkerOutcome a, WorkerOutcome b) {
  return a > b ? a : b;
}

}  // namespace

WorkerOutcome RunBatch(WorkerContext& context) {
  // The batch file itself failing to open escapes to the error report.
  if (FileExists(context.batchFileName) && !IsRegularFile(context.batchFileName)) {
    throw IoError("Cannot read the batch file \"" + context.batchFileName +
                  "\": it is not a regular file");
  }
  const std::string listText = ReadWholeFile(context.batchFileName);
  WorkerOutcome outcome = WorkerOutcome::Done;
  int done = 0, invalid = 0, failed = 0, cancelled = 0;
  auto summary = [&] {
    context.report.Log("Batch summary: " + std::to_string(done) + " done, " +
                           std::to_string(invalid) + " invalid, " + std::to_string(failed) +
                           " failed, " + std::to_string(cancelled) + " cancelled",
                       true);
  };
  for (const std::string& line : SplitLines(listText)) {
    if (context.batchStop) break;
    ReadBatchInputFile(context, line);
    try {
      const WorkerOutcome job = FromRun(GenerateJob(context));
      done += job == WorkerOutcome::Done ? 1 : 0;
      invalid += job == WorkerOutcome::NotRunnable ? 1 : 0;
      failed += job == WorkerOutcome::FinishedWithErrors ? 1 : 0;
      cancelled += job == WorkerOutcome::Cancelled ? 1 : 0;
      outcome = Worse(outcome, job);
    } catch (const std::exception& e) {
      context.batchStop = true;
      context.report.Log("The batch stopped at input file " + line + ": " + e.what(), true);
      ++failed;
      summary();
      return WorkerOutcome::Error;
    }
  }
  summary();
  // A request seen only by draped-polygon jobs, which always run to their end, still cancels.
  if (context.cancel) outcome = Worse(outcome, WorkerOutcome::Cancelled);
  return outcome;
}

WorkerOutcome Execute(WorkerContext& context) {
  context.report.ResetProgress(0, 100, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The cancel request is the front end's to clear before it starts the worker: one made while
  // the worker starts must not be lost.
  context.batchStop = false;
  try {
    switch (context.flags.mode) {
      case RunMode::XPlane:
        return FromRun(GenerateJob(context));
      case RunMode::Ac3d: {
        TakeJob(context);
        Run run(context.job, context.paths, context.flags, context.cancel, context.report);
        const RunOutcome outcome = WriteAc3dModel(run);
        if (context.cancel) return WorkerOutcome::Cancelled;
        return FromRun(outcome);
      }
      case RunMode::Batch:
        return RunBatch(context);
      case RunMode::None:
        break;
    }
    return WorkerOutcome::Done;
  } catch (const std::exception& e) {
    context.batchStop = true;
    context.report.Log("An error occurred! See Messages for more info.", true);
    context.report.Log(e.what(), false);
    context.report.Log(
        std::string("Please send this log to \"") + kSupportAddress +
            "\" with the subject \"Veltrana error log\" so this problem can be analyzed "
            "and fixed.",
        false);
    return WorkerOutcome::Error;
  }
}

void TerminateRun(WorkerContext& context, WorkerOutcome outcome) {
  if (outcome == WorkerOutcome::Cancelled) {
    context.report.Log("File generation canceled by user!", true);
  }
}

void RequestCancel(std::atomic<bool>& cancel, Reporter& report) {
  cancel = true;
  report.Log("Canceling ...", true);
}

}  // namespace veltrana
