#include "cli_app.h"

#include <atomic>
#include <exception>
#include <ostream>

#include "job/input_file.h"
#include "planning/geo_math.h"
#include "planning/prepare_run.h"
#include "planning/run.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

constexpr const char* kUsage =
    "Usage: veltrana-cli [OPTIONS] COMMAND FILE\n"
    "\n"
    "Commands:\n"
    "  prepare JOB.txt   read the input file, validate the job, compute the area and image\n"
    "                    grid and locate the source DSF of every tile; nothing is written\n"
    "\n"
    "Options (before the command, with one or two hyphens):\n"
    "  --dbg             debug output mode\n"
    "  --sid             single image debug mode\n"
    "  --help            show this text\n"
    "  --version         show the program version\n"
    "\n"
    "Tool paths come from the input file; paths it leaves empty come from vtapaths.dat in the\n"
    "current folder. Log lines are printed as they are logged.\n"
    "\n"
    "Exit status: 0 done, 1 error, 2 job invalid or DSF files missing.\n";

// Prints every log line as it is logged; the status flag does not change the output.
class StreamReporter : public Reporter {
 public:
  explicit StreamReporter(std::ostream& out) : out_(out) {}
  void Log(const std::string& text, bool) override { out_ << text << '\n' << std::flush; }
  void ResetProgress(int position, int max, int step) override {
    progress_.Reset(position, max, step);
  }
  void StepProgress() override { progress_.Step(); }

 private:
  std::ostream& out_;
  ProgressState progress_;
};

bool IsOption(const std::string& arg, const char* name) {
  return arg == std::string("-") + name || arg == std::string("--") + name;
}

int Prepare(const std::string& jobPath, RunFlags flags, std::ostream& out, std::ostream& err) {
  if (!FileExists(jobPath)) {
    err << "veltrana-cli: the input file \"" << jobPath << "\" does not exist\n";
    return kExitError;
  }
  StreamReporter report(out);
  try {
    SceneryJob job;
    ToolPaths paths;
    ReadPathsFile(std::string(PathsFileName), paths);
    ReadInputFile(jobPath, job, paths, report);
    const std::atomic<bool> cancel{false};
    Run run(job, paths, flags, cancel, report);
    PrepareRun(run);
    return run.JobValid && run.DsfFilesFound ? kExitDone : kExitNotRunnable;
  } catch (const std::exception& e) {
    err << "veltrana-cli: " << e.what() << '\n';
    return kExitError;
  }
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  RunFlags flags;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsOption(arg, "help") || arg == "-h") {
      out << kUsage;
      return kExitDone;
    }
    if (IsOption(arg, "version")) {
      out << "veltrana-cli " << ProgramVersion << '\n';
      return kExitDone;
    }
    if (IsOption(arg, "dbg")) {
      flags.DebugOutputMode = true;
    } else if (IsOption(arg, "sid")) {
      flags.SingleImageDebugMode = true;
    } else if (!arg.empty() && arg[0] == '-') {
      err << "veltrana-cli: unknown option " << arg << "\n\n" << kUsage;
      return kExitError;
    } else {
      break;
    }
  }
  if (i == args.size()) {
    err << "veltrana-cli: no command given\n\n" << kUsage;
    return kExitError;
  }
  const std::string& command = args[i];
  const std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
  if (command == "prepare") {
    if (rest.size() != 1) {
      err << "veltrana-cli: prepare takes one input file\n\n" << kUsage;
      return kExitError;
    }
    flags.mode = RunMode::XPlane;
    return Prepare(rest[0], flags, out, err);
  }
  err << "veltrana-cli: unknown command " << command << "\n\n" << kUsage;
  return kExitError;
}

}  // namespace veltrana
