#include "cli_app.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string_view>
#include <thread>
#include <utility>

#include "base/geo_math.h"
#include "base/number_text.h"
#include "imagery/image_import.h"
#include "imagery/package_render.h"
#include "imagery/preview_svg.h"
#include "job/input_file.h"
#include "job/input_file_update.h"
#include "job/tool_finder.h"
#include "job/validation.h"
#include "model/run.h"
#include "planning/prepare_run.h"
#include "planning/run_body.h"
#include "planning/tile_list.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <time.h>
#endif

namespace veltrana {
namespace {

constexpr const char* kUsage =
    "Usage: veltrana-cli [OPTIONS] COMMAND FILE\n"
    "\n"
    "Commands:\n"
    "  prepare JOB.txt   read the input file, validate the job, compute the area and image\n"
    "                    grid and locate the source DSF of every tile; then print the area,\n"
    "                    each image's file name and bounds and each tile's source; nothing\n"
    "                    is written\n"
    "  generate JOB.txt  generate the X-Plane scenery of the input file's job (method 1 or 2)\n"
    "  batch LIST.txt    generate the job of every input file named in LIST.txt, one per line\n"
    "  ac3d JOB.txt      write an AC3D model of the cut mesh of every tile of the job\n"
    "  images [--bounds] JOB.txt SOURCE... [--lit SOURCE...]\n"
    "                    warp georeferenced images (GeoTIFF, or JPEG/PNG/TIFF with a world\n"
    "                    file and .prj) into the job's textures, one per image of its grid,\n"
    "                    in Custom Scenery/<Scenery>/textures; --lit images become the LIT_\n"
    "                    night textures. An empty area becomes the largest one the sources\n"
    "                    cover completely (--bounds: their outer bounds, the rest transparent),\n"
    "                    empty image counts match the sources' finest resolution; the\n"
    "                    completed job is written back to JOB.txt for generate. The\n"
    "                    textures are moved into place only when all have been made: a\n"
    "                    failed or cancelled import leaves the earlier ones as they were\n"
    "  preview JOB.txt OUT.svg\n"
    "                    draw the plan as a picture: the tiles the area touches, the area,\n"
    "                    the image grid with each image's file name and, once the package\n"
    "                    has been generated, its new terrain coloured by image; only OUT.svg\n"
    "                    is written (a device or FIFO in place, a link through to its target)\n"
    "  render JOB.txt OUT.png [--pixels N] [--compare SOURCE...]\n"
    "                    draw the generated package from above as X-Plane will draw it: the\n"
    "                    package's terrain (method 1) or draped polygons (method 2) with their\n"
    "                    textures, other terrain in grey by type, no terrain at all in dark\n"
    "                    blue, a missing texture in magenta (named in one line each); north\n"
    "                    up, square pixels on the ground, the area with a small margin, N\n"
    "                    pixels on the long side (2048); a world file OUT.pgw places it.\n"
    "                    --compare takes the sources that images takes and gives each image's\n"
    "                    agreement with its photos (correlation of brightness, 1 the best);\n"
    "                    below 0.8 it does not match them (turned over, swapped, missing)\n"
    "\n"
    "Options (before the command, with one or two hyphens):\n"
    "  --dbg             debug output mode (debug files go to the current folder)\n"
    "  --sid             single image debug mode\n"
    "  --no-scenery-packs  leave X-Plane's Custom Scenery/scenery_packs.ini alone (by default a\n"
    "                    run for X-Plane 10 to 12 lists its package there: a method-1 package\n"
    "                    below every overlay, method-2 and 0VLT packages right below the\n"
    "                    global airports; a copy of the old file is kept as .bak)\n"
    "  --help            show this text\n"
    "  --version         show the program version\n"
    "\n"
    "Tool paths come from the input file; paths it leaves empty come from vltpaths.dat in the\n"
    "current folder. A converter path still empty takes veltrana-dsftool beside this program,\n"
    "a 7-Zip path still empty the first of 7zz, 7z and 7za on the PATH. Log lines are printed\n"
    "as they are logged; on a terminal a progress bar with the stage's percentage and the\n"
    "elapsed time is drawn on standard error. Ctrl-C, SIGTERM and SIGHUP ask the run to\n"
    "cancel, as the desktop program's Cancel button does: it ends within a second, leaving no\n"
    "temporary folder or package lock behind.\n"
    "\n"
    "Exit status: 0 done; 1 error (for images also a source that cannot be read or does not\n"
    "cover the area); 2 job invalid, DSF files missing or the package locked by\n"
    "another run; 3 finished with errors (some tile's DSF could not be made: the log ends with\n"
    "a \"Finished with errors: ...\" line naming each tile and why; or scenery_packs.ini could\n"
    "not be updated: the log ends with the lines to add to it by hand; for render --compare,\n"
    "some image does not match its photos); 130 cancelled. A batch\n"
    "ends with \"Batch summary: N done, N invalid, N failed, N cancelled\" and exits with the\n"
    "worst status of its jobs.\n";

// The messages that speak of the desktop program's window, worded for the command line; every
// other line is printed as logged.
std::string CliWording(const std::string& text) {
  static const std::pair<std::string_view, std::string_view> kWordings[] = {
      {kEmptyFieldsMessage,
       "One or more of the fields is empty, please complete the input file before attempting to "
       "generate the scenery files."},
      {kPathsNotChosenMessage,
       "You have not selected at least one of the program paths.  Please set it in the input "
       "file's [Paths] section or in vltpaths.dat."},
      {kPathBlankMessage,
       "You have left a path blank in the input file.  Please set it in the input file's [Paths] "
       "section or in vltpaths.dat."},
      {"An error occurred! See Messages for more info.",
       "An error occurred! The next line says what went wrong."},
  };
  for (const auto& [window, cli] : kWordings) {
    if (text == window) return std::string(cli);
  }
  return text;
}

// Prints every log line as it is logged (the status flag does not change the output) and, on a
// terminal, keeps a progress bar on the error stream below them. Safe to call from the worker
// and the signal-watching thread alike.
class CliReporter : public Reporter {
 public:
  CliReporter(std::ostream& out, std::ostream& err, bool progressBar)
      : out_(out), err_(err), progressBar_(progressBar), start_(std::chrono::steady_clock::now()) {}

  void Log(const std::string& text, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
    out_ << CliWording(text) << '\n' << std::flush;
    DrawBar();
  }
  void ResetProgress(int position, int max, int step) override {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.Reset(position, max, step);
    DrawBar();
  }
  void StepProgress() override {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.Step();
    DrawBar();
  }
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
  }

 private:
  void ClearBar() {
    if (!shown_.empty()) err_ << "\r" << std::string(shown_.size(), ' ') << "\r" << std::flush;
    shown_.clear();
  }
  void DrawBar() {
    if (!progressBar_) return;
    const int percent = progress_.Percent();
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
            .count();
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    auto two = [](long long v) { return (v < 10 ? "0" : "") + FormatNumber(v, 1, 0); };
    std::string bar = "[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + "] " +
                      FormatNumber(percent, 3, 0) + "%  " + two(seconds / 3600) + ":" +
                      two(seconds / 60 % 60) + ":" + two(seconds % 60);
    if (bar == shown_) return;
    err_ << "\r" << bar << std::flush;
    shown_ = bar;
  }

  std::ostream& out_;
  std::ostream& err_;
  const bool progressBar_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  ProgressState progress_;
  std::string shown_;
};

bool IsOption(const std::string& arg, const char* name) {
  return arg == std::string("-") + name || arg == std::string("--") + name;
}

// A file named on the command line must exist: the reader takes a missing file as an empty
// job, which suits a batch's lines but not the user's own argument.
bool CheckReadable(const std::string& path, const char* what, std::ostream& err) {
  if (FolderExists(path)) {
    err << "veltrana-cli: the " << what << " \"" << path << "\" cannot be read: it is a folder\n";
    return false;
  }
  if (!FileExists(path)) {
    err << "veltrana-cli: the " << what << " \"" << path << "\" does not exist\n";
    return false;
  }
  // A device or a pipe would be read without end.
  if (!IsRegularFile(path)) {
    err << "veltrana-cli: the " << what << " \"" << path << "\" is not a regular file\n";
    return false;
  }
  return true;
}

std::string Degrees(double value) {
  return FormatNumber(value, 1, 9);
}

std::string BoundsText(const Rect& r) {
  return "west " + Degrees(r.west) + ", east " + Degrees(r.east) + ", south " + Degrees(r.south) +
         ", north " + Degrees(r.north);
}

// The texture that the terrain and polygon files name for image (c, r): columns are numbered
// from XImageStart west to east, rows from YImageStart south to north.
std::string ImageName(const Run& run, int c, int r) {
  auto number = [](int index, int start) {
    return FormatNumber(static_cast<double>(static_cast<long long>(index) + start), 1, 0);
  };
  const std::string extension = ImageTypeText(run.job) == "PNG" ? ".png" : ".dds";
  return run.job.Scenery + "_" + number(c, run.grid.XImageStart) + "_" +
         number(r, run.grid.YImageStart) + extension;
}

// What the preparation worked out, for the user to check before a run: the area, every image's
// file name and bounds (rows south to north, columns west to east) and every tile's source.
void PrintPreparedRun(const Run& run, std::ostream& out) {
  const ImageGrid& g = run.grid;
  const bool mercator = g.Spacing == LatitudeSpacing::Mercator;
  out << "Method " << kMethodList[static_cast<std::size_t>(run.job.Method)] << ", X-Plane "
      << VersionText(run.job) << ", image type " << ImageTypeText(run.job) << ", image size "
      << ImageSizeText(run.job) << '\n';
  out << "Area: " << BoundsText(g.Area()) << '\n';
  out << "Image grid: " << FormatNumber(g.LonImages, 1, 0) << " columns x "
      << FormatNumber(g.LatImages, 1, 0) << " rows, image width " << Degrees(g.ImageWidth)
      << " degrees, image height " << Degrees(g.ImageHeight)
      << (mercator ? " Mercator units" : " degrees") << '\n';
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      const std::string name = ImageName(run, c, r);
      out << "Image " << name;
      if (run.job.LITtextures) out << " (night LIT_" << name << ")";
      out << ": " << BoundsText(ImageBounds(g, c, r)) << '\n';
    }
  }
  for (std::size_t t = 0; t < run.tiles.size(); ++t) {
    const DsfTile& tile = run.tiles[t];
    out << "Tile " << FormatNumber(static_cast<double>(t + 1), 1, 0) << " " << tile.TileFileName
        << ": source " << tile.DsfPath;
    const std::string demo = DemoAreasSource(tile.DsfPath, run.job.Version);
    if (!FileExists(tile.DsfPath)) {
      out << " (missing)";
    } else if (!demo.empty()) {
      out << " (found in " << demo << ")";
    } else {
      out << " (found)";
    }
    out << '\n';
  }
  out << std::flush;
}

// Reads the job (tool paths from vltpaths.dat where the job leaves them empty), prepares a run
// of it and hands the run to `use`, whose status is returned. Errors go to `err` with status 1.
template <typename Use>
int WithPreparedRun(const std::string& jobPath, RunFlags flags, std::ostream& out,
                    std::ostream& err, Use use) {
  if (!CheckReadable(jobPath, "input file", err)) return kExitError;
  CliReporter report(out, err, false);
  try {
    SceneryJob job;
    ToolPaths paths;
    ReadPathsFile(std::string(PathsFileName), paths);
    ReadInputFile(jobPath, job, paths, report);
    const std::atomic<bool> cancel{false};
    Run run(job, paths, flags, cancel, report);
    PrepareRun(run);
    return use(run);
  } catch (const std::exception& e) {
    err << "veltrana-cli: " << e.what() << '\n';
    return kExitError;
  }
}

int Prepare(const std::string& jobPath, RunFlags flags, std::ostream& out, std::ostream& err) {
  return WithPreparedRun(jobPath, flags, out, err, [&](const Run& run) {
    if (run.JobValid && !run.tiles.empty()) PrintPreparedRun(run, out);
    return run.JobValid && run.DsfFilesFound ? kExitDone : kExitNotRunnable;
  });
}

// The picture of a valid job, written through a temporary name; a device or FIFO named as the
// output is written in place, and a link is followed to its target. The source DSFs are not
// needed for it: a job whose tiles are missing is still drawn, after the preparation has said so.
int PreviewCommand(const std::string& jobPath, const std::string& svgPath, RunFlags flags,
                   std::ostream& out, std::ostream& err) {
  return WithPreparedRun(jobPath, flags, out, err, [&](const Run& run) {
    if (!run.JobValid) return kExitNotRunnable;
    const Preview preview = MakePreview(run);
    WriteOutputFile(svgPath, preview.svg);
    for (const std::string& line : preview.caption) out << line << '\n';
    out << "Preview written to " << svgPath << '\n' << std::flush;
    return kExitDone;
  });
}

// render JOB.txt OUT.png [--pixels N] [--compare SOURCE...]: the package drawn as X-Plane will
// draw it, with its world file, and with --compare the photo check (exit 3 when it fails).
int RenderCommand(const std::vector<std::string>& rest, RunFlags flags, std::ostream& out,
                  std::ostream& err) {
  std::vector<std::string> files;
  std::vector<std::string> sources;
  int pixels = kRenderLongSide;
  bool compare = false;
  for (std::size_t k = 0; k < rest.size(); ++k) {
    if (!compare && IsOption(rest[k], "pixels")) {
      const ParsedNumber n = k + 1 < rest.size() ? ParseNumberStatus(rest[k + 1]) : ParsedNumber{};
      if (k + 1 >= rest.size() || n.status != 0 || n.value < 16 || n.value > 16384 ||
          n.value != std::floor(n.value)) {
        err << "veltrana-cli: --pixels takes a whole number from 16 to 16384\n";
        return kExitError;
      }
      pixels = static_cast<int>(n.value);
      ++k;
    } else if (!compare && IsOption(rest[k], "compare")) {
      compare = true;
    } else {
      (compare ? sources : files).push_back(rest[k]);
    }
  }
  if (files.size() != 2 || (compare && sources.empty())) {
    err << "veltrana-cli: render takes a job file, a PNG file and, after --compare, at least one "
           "image source\n\n"
        << kUsage;
    return kExitError;
  }
  return WithPreparedRun(files[0], flags, out, err, [&](const Run& run) {
    if (!run.JobValid) return kExitNotRunnable;
    const PackagePicture picture = RenderPackage(run, pixels, run.flags.Workers);
    WritePackagePicture(picture, files[1]);
    for (const std::string& line : picture.lines) out << line << '\n';
    out << "Picture written to " << files[1] << " (" << FormatNumber(picture.frame.width, 1, 0)
        << " x " << FormatNumber(picture.frame.height, 1, 0) << " pixels, world file "
        << std::filesystem::path(files[1]).replace_extension(".pgw").string() << ")\n"
        << std::flush;
    if (!compare) return kExitDone;
    const RgbaImage photos = WarpPhotos(sources, picture.frame);
    const PhotoCheckReport check = PhotoCheckLines(CompareWithPhotos(run, picture, photos));
    for (const std::string& line : check.lines) out << line << '\n';
    out << std::flush;
    return check.passed ? kExitDone : kExitFinishedWithErrors;
  });
}

int ExitStatus(WorkerOutcome outcome) {
  switch (outcome) {
    case WorkerOutcome::Done:
      return kExitDone;
    case WorkerOutcome::FinishedWithErrors:
      return kExitFinishedWithErrors;
    case WorkerOutcome::NotRunnable:
      return kExitNotRunnable;
    case WorkerOutcome::Cancelled:
      return kExitCancelled;
    case WorkerOutcome::Error:
      break;
  }
  return kExitError;
}

// While it lives, Ctrl-C (SIGINT), SIGTERM (`timeout`, a service manager) and SIGHUP (the
// terminal closing) do not end the program but wait to be taken as cancel requests, so that a
// run cleans up its temporary folder and the package lock. Made first thing in a command, before
// any thread starts: every thread inherits the block. Requests still waiting when it ends came
// after the work was over and are dropped.
class CancelSignals {
 public:
  explicit CancelSignals(bool active) : active_(active) {
#ifndef _WIN32
    if (!active_) return;
    sigemptyset(&set_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, signal);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
#endif
  }
  ~CancelSignals() {
#ifndef _WIN32
    if (!active_) return;
    const timespec now{0, 0};
    while (sigtimedwait(&set_, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
#endif
  }
  CancelSignals(const CancelSignals&) = delete;
  CancelSignals& operator=(const CancelSignals&) = delete;

  bool Active() const {
    return active_;
  }
  // Waits up to 100 ms; true when a request came.
  bool Wait() const {
#ifndef _WIN32
    const timespec wait{0, 100'000'000};
    return sigtimedwait(&set_, nullptr, &wait) > 0;
#else
    return false;
#endif
  }

 private:
  const bool active_;
#ifndef _WIN32
  sigset_t set_{};
  sigset_t previous_{};
#endif
};

// Runs `body` on its own thread, as the desktop program runs its worker, while this thread turns
// each of the signals that `signals` holds back into a cancel request.
template <typename Body>
void RunInterruptibly(const Body& body, std::atomic<bool>& cancel, CliReporter& report,
                      const CancelSignals& signals) {
  if (!signals.Active()) {
    body();
    return;
  }
  std::atomic<bool> finished{false};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      body();
    } catch (...) {
      error = std::current_exception();
    }
    finished = true;
  });
  while (!finished) {
    if (signals.Wait()) RequestCancel(cancel, report);
  }
  worker.join();
  if (error) std::rethrow_exception(error);
}

WorkerOutcome RunWorker(WorkerContext& context, CliReporter& report, const CancelSignals& signals) {
  WorkerOutcome outcome = WorkerOutcome::Error;
  RunInterruptibly([&] { outcome = Execute(context); }, context.cancel, report, signals);
  return outcome;
}

int Generate(RunMode mode, const std::string& file, RunFlags flags, std::ostream& out,
             std::ostream& err, CliTerminal terminal) {
  const CancelSignals signals(terminal.interruptible);
  const bool batch = mode == RunMode::Batch;
  if (!CheckReadable(file, batch ? "batch file" : "input file", err)) return kExitError;
  CliReporter report(out, err, terminal.progressBar);
  SceneryJob job;
  ToolPaths paths;
  std::atomic<bool> cancel{false};
  flags.mode = mode;
  WorkerContext context{job, paths, flags, cancel, report, batch ? file : std::string()};
  WorkerOutcome outcome = WorkerOutcome::Error;
  try {
    ReadPathsFile(std::string(PathsFileName), paths);
    if (!batch) ReadInputFile(file, job, paths, report);
    outcome = RunWorker(context, report, signals);
  } catch (const std::exception& e) {
    report.Finish();
    err << "veltrana-cli: " << e.what() << '\n';
    return kExitError;
  }
  // The run's outcome decides: a request that came once the package was in place changed
  // nothing.
  TerminateRun(context, outcome);
  report.Finish();
  return ExitStatus(outcome);
}

// Takes the job file's own paths over those of vltpaths.dat, as a run does.
void MergePaths(ToolPaths& paths, const ToolPaths& own) {
  if (!own.XPlanePath.empty()) paths.XPlanePath = own.XPlanePath;
  if (!own.DSFToolPath.empty()) paths.DSFToolPath = own.DSFToolPath;
  if (!own.SevenZipPath.empty()) paths.SevenZipPath = own.SevenZipPath;
}

// images [--bounds] JOB.txt SOURCE... [--lit SOURCE...]: the sources checked and the job
// completed before the first texture is written; the job file is written back (with its own
// paths, not those of vltpaths.dat) once every texture is in place. A locked package exits 2.
int Images(const std::vector<std::string>& rest, const RunFlags& flags, std::ostream& out,
           std::ostream& err, CliTerminal terminal) {
  ImportOptions options;
  std::size_t k = 0;
  if (k < rest.size() && IsOption(rest[k], "bounds")) options.outerBounds = true, ++k;
  const std::string jobPath = k < rest.size() ? rest[k++] : std::string();
  for (bool lit = false; k < rest.size(); ++k) {
    if (IsOption(rest[k], "lit")) {
      lit = true;
    } else {
      (lit ? options.litSources : options.sources).push_back(rest[k]);
    }
  }
  if (jobPath.empty() || options.sources.empty()) {
    err << "veltrana-cli: images takes an input file and at least one image source\n\n" << kUsage;
    return kExitError;
  }
  if (!CheckReadable(jobPath, "input file", err)) return kExitError;
  const CancelSignals signals(terminal.interruptible);
  CliReporter report(out, err, terminal.progressBar);
  try {
    SceneryJob job;
    ToolPaths paths;
    ToolPaths own;
    ReadPathsFile(std::string(PathsFileName), paths);
    ReadInputFile(jobPath, job, own, report);
    MergePaths(paths, own);
    for (const std::string& line :
         FindMissingTools(paths, IsVersion10OrLater(job.Version), ThisProgramsToolSearch())) {
      report.Log(line, false);
    }
    const ImportPlan plan = PlanImport(job, paths, options, flags, report);
    if (plan.problem) {
      report.Log(plan.problem->message, true);
      for (const std::string& detail : plan.problem->details) report.Log(detail, false);
      report.Finish();
      return kExitNotRunnable;
    }
    std::atomic<bool> cancel{false};
    RunOutcome outcome = RunOutcome::NotRunnable;
    bool completed = false;
    // The job file is written back while the package is still locked, so that two imports never
    // write it at once.
    // The user's file keeps its comments, its order and its line ends; only the values the
    // import filled change, and the previous file stays beside it.
    const auto writeJob = [&] {
      UpdateInputFile(jobPath, job, plan.job, own);
      completed = true;
      report.Log("Input file completed: " + jobPath, true);
      report.Log("The previous input file is kept as " + jobPath + ".bak", false);
    };
    RunInterruptibly([&] { outcome = WriteTextures(plan, flags, cancel, report, writeJob); },
                     cancel, report, signals);
    if (outcome == RunOutcome::NotRunnable) {
      report.Finish();
      return kExitNotRunnable;
    }
    // A cancel request is never answered with success, even one that came while the finished
    // textures were being moved into place.
    if (outcome == RunOutcome::Cancelled || cancel) {
      report.Log(completed ? "Image import canceled by user too late: every texture was already "
                             "in place and the job file completed."
                           : "Image import canceled by user: the job file is unchanged.",
                 true);
      report.Finish();
      return kExitCancelled;
    }
  } catch (const std::exception& e) {
    report.Finish();
    err << "veltrana-cli: " << e.what() << '\n';
    return kExitError;
  }
  report.Finish();
  return kExitDone;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           CliTerminal terminal) {
  RunFlags flags;
  flags.FindTools = true;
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
    } else if (IsOption(arg, "no-scenery-packs")) {
      flags.SceneryPacks = false;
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
  RunMode mode = RunMode::None;
  if (command == "generate") mode = RunMode::XPlane;
  if (command == "batch") mode = RunMode::Batch;
  if (command == "ac3d") mode = RunMode::Ac3d;
  if (command == "images") return Images(rest, flags, out, err, terminal);
  if (command == "render") {
    flags.mode = RunMode::XPlane;
    return RenderCommand(rest, flags, out, err);
  }
  if (command != "prepare" && command != "preview" && mode == RunMode::None) {
    err << "veltrana-cli: unknown command " << command << "\n\n" << kUsage;
    return kExitError;
  }
  if (command == "preview") {
    if (rest.size() != 2) {
      err << "veltrana-cli: preview takes a job file and an SVG file\n\n" << kUsage;
      return kExitError;
    }
    flags.mode = RunMode::XPlane;
    return PreviewCommand(rest[0], rest[1], flags, out, err);
  }
  if (rest.size() != 1) {
    err << "veltrana-cli: " << command << " takes one file\n\n" << kUsage;
    return kExitError;
  }
  if (command == "prepare") {
    flags.mode = RunMode::XPlane;
    return Prepare(rest[0], flags, out, err);
  }
  return Generate(mode, rest[0], flags, out, err, terminal);
}

}  // namespace veltrana
