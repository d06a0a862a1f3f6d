#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "base/number_text.h"
#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "dsf/source_text.h"
#include "job/input_file.h"
#include "job/validation.h"
#include "mesh/area_edge.h"
#include "mesh/final_triangles.h"
#include "mesh/multi_image.h"
#include "model/run.h"
#include "output/new_dsf.h"
#include "output/st_normals.h"
#include "output/terrain_files.h"
#include "planning/generate.h"
#include "planning/prepare_run.h"
#include "planning/run_body.h"
#include "platform/file_lock.h"
#include "support/xplane_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::HasSevenZip;
using testing::Listing;
using testing::ReadFile;
using testing::RecordingReporter;
using testing::ScopedEnv;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;
using testing::XPlaneFixture;

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(DoneMessage, RoundsAndSplitsTheTime) {
  EXPECT_EQ(DoneMessage(65, "KSTF"),
            "Done in 0h:1m:5s. Place your images in \"Custom Scenery/KSTF/textures\"");
  EXPECT_EQ(DoneMessage(3725, "A"),
            "Done in 1h:2m:5s. Place your images in \"Custom Scenery/A/textures\"");
}

TEST(GenerateXPlane, InvalidJobLogsOnlyTheValidationMessageAndTheFieldItMeans) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  XPlaneFixture x(dir.path() / "X-Plane 11");
  SceneryJob job = x.Job("-88.9", "-88.1", "33.1", "33.9");
  job.Scenery.clear();
  RecordingReporter report;
  std::atomic<bool> cancel{false};
  veltrana::Run run(job, x.Paths(), {}, cancel, report);
  EXPECT_EQ(GenerateXPlane(run), RunOutcome::NotRunnable);
  EXPECT_EQ(report.Texts().size(), 2u);
}

TEST(GenerateXPlane, WritesThePackageAndCoversTheSourceArea) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  XPlaneFixture x(dir.path() / "X-Plane 11");
  const fs::path source = x.AddTile(-89, 33);
  const std::string sourceBytes = ReadFile(source);
  WriteFile(source.string() + ".elevation.raw", "raster");  // the stand-in's raster
  WriteFile(source.parent_path() / "user.raw", "keep me");
  const auto before = Listing(source.parent_path());
  RecordingReporter report;
  std::atomic<bool> cancel{false};
  veltrana::Run run(x.Job("-88.9", "-88.1", "33.1", "33.9"), x.Paths(), RunFlags{RunMode::XPlane},
                    cancel, report);
  ASSERT_EQ(GenerateXPlane(run), RunOutcome::Done);
  const auto lines = report.Texts();
  // The line goes on with the T-junction part (this tile's water, kept whole, meets image
  // boundaries); the area part comes first.
  const std::string check =
      "Mesh check for DSF 1: the new terrain covers the same area as the source (1.000000000 "
      "square degrees); ";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.rfind(check, 0) == 0;
  })) << ::testing::PrintToString(lines);
  const fs::path pkg = x.Package();
  for (const char* file :
       {"terrain/Demo_1_1.ter", "terrain/Demo_2_2.ter", "Earth nav data/+30-090/+33-089.dsf"}) {
    EXPECT_TRUE(fs::exists(pkg / file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(pkg / "textures"));
  EXPECT_EQ(ReadFile(pkg / "Earth nav data/+30-090/+33-089.dsf").substr(0, 2), "7z");
  // The installed scenery is left as it was: the conversion's text and rasters went elsewhere.
  EXPECT_EQ(ReadFile(source), sourceBytes);
  EXPECT_EQ(Listing(source.parent_path()), before);
  // The manifest lists what the run wrote; the lock is gone.
  EXPECT_EQ(ReadFile(pkg / "veltrana-package.txt"),
            "#### Veltrana package manifest: the files that its last run wrote ####\r\n"
            "Earth nav data/+30-090/+33-089.dsf\r\n"
            "terrain/Demo_1_1.ter\r\nterrain/Demo_1_2.ter\r\n"
            "terrain/Demo_2_1.ter\r\nterrain/Demo_2_2.ter\r\n");
  EXPECT_FALSE(fs::exists(pkg / "veltrana-package.lock"));
  EXPECT_EQ(lines.back(), kSeparatorLine);
  EXPECT_EQ(lines[lines.size() - 2].rfind("Done in ", 0), 0u);
}

// 8 × 2 images of 0.125° × 0.25° over the tiles +33-089 and +33-088, once with a column of images
// across their common edge at -88 and once with the edge between two columns. Each tile's new
// DSF, read back with the project's DSF library, adds after the source's own definitions exactly
// the images that cross the tile, in job order; every new patch lies in the image whose
// definition it uses, and every image defined has a patch.
TEST(GenerateXPlane, EachNewDsfDefinesOnlyTheImagesThatCrossItsTile) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  for (const testing::TwoTileGrid& c : testing::kTwoTileGrids) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedWorkingFolder cwd(dir.path());
    XPlaneFixture x(dir.path() / "X-Plane 11");
    x.AddTile(-89, 33);
    x.AddTile(-88, 33);
    RecordingReporter report;
    std::atomic<bool> cancel{false};
    veltrana::Run run(x.Job(c.west, c.east, "33.25", "33.75", 8, 2), x.Paths(),
                      RunFlags{RunMode::XPlane}, cancel, report);
    ASSERT_EQ(GenerateXPlane(run), RunOutcome::Done);
    for (int east : {0, 1}) {
      const testing::TileImages t = testing::ImagesOfTile(c, east, "TERRAIN_DEF terrain/", ".ter");
      SCOPED_TRACE(t.file);
      const std::vector<std::string>& expected = t.definitions;
      const std::vector<Rect>& bounds = t.bounds;
      const testing::DefinitionUses d = testing::ReadDefinitionUses(
          testing::DsfFileText(x.Package() / "Earth nav data/+30-090" / t.file), "TERRAIN_DEF",
          "BEGIN_PATCH", "PATCH_VERTEX");
      const auto firstImage = std::find_if(
          d.definitions.begin(), d.definitions.end(),
          [](const std::string& line) { return line.rfind("TERRAIN_DEF terrain/", 0) == 0; });
      const auto sourceCount = static_cast<int>(firstImage - d.definitions.begin());
      EXPECT_GT(sourceCount, 1);  // the source's water and land terrain come first
      EXPECT_EQ(std::vector<std::string>(firstImage, d.definitions.end()), expected);
      std::vector<int> patches(expected.size(), 0);
      for (const testing::DefinitionUse& use : d.uses) {
        if (use.index < sourceCount) continue;
        const std::size_t image = static_cast<std::size_t>(use.index - sourceCount);
        ASSERT_LT(image, expected.size()) << "BEGIN_PATCH " << use.index;
        ++patches[image];
        // The DSF stores positions to about 1e-5°; a neighbouring image is 0.125° away.
        const Rect& b = bounds[image];
        for (const auto& [px, py] : use.points) {
          EXPECT_TRUE(px > b.west - 1e-4 && px < b.east + 1e-4 && py > b.south - 1e-4 &&
                      py < b.north + 1e-4)
              << expected[image] << " has a vertex at " << px << " " << py;
        }
      }
      for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_GT(patches[k], 0) << expected[k] << " is defined but has no patch";
      }
    }
  }
}

// Sets the cancel flag when a given line is logged, as a user pressing Cancel during a stage.
struct CancellingReporter : RecordingReporter {
  CancellingReporter(std::atomic<bool>& flag, std::string trigger)
      : cancel(flag), when(std::move(trigger)) {}
  void Log(const std::string& text, bool toStatus) override {
    RecordingReporter::Log(text, toStatus);
    if (text == when) RequestCancel(cancel, *this);
  }
  std::atomic<bool>& cancel;
  std::string when;
};

TEST(GenerateXPlane, CancelDuringStageFourOfTileTwoEndsBeforeStageFive) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  XPlaneFixture x(dir.path() / "X-Plane 11");
  x.AddTile(-89, 33);
  x.AddTile(-88, 33);
  std::atomic<bool> cancel{false};
  CancellingReporter report(cancel, "Correcting multi-image triangles within DSF 2");
  SceneryJob job = x.Job("-88.5", "-87.5", "33.2", "33.8");
  ToolPaths paths = x.Paths();
  WorkerContext context{job, paths, RunFlags{RunMode::XPlane}, cancel, report, ""};
  const WorkerOutcome outcome = Execute(context);
  EXPECT_EQ(outcome, WorkerOutcome::Cancelled);
  TerminateRun(context, outcome);
  const auto lines = report.Texts();
  EXPECT_TRUE(Contains(lines, "Creating final triangles for DSF 1"));
  EXPECT_TRUE(Contains(lines, "Canceling ..."));
  EXPECT_FALSE(Contains(lines, "Creating final triangles for DSF 2"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Done in", 0) == 0; }),
            0);
  EXPECT_EQ(lines.back(), "File generation canceled by user!");
}

// A request made before the worker's first look, or while the run validates and prepares the
// job, cancels it: nothing is written, no "Done" line, and the cancel's own message closes the log.
struct EarlyCancelReporter : RecordingReporter {
  explicit EarlyCancelReporter(std::atomic<bool>& flag) : cancel(flag) {}
  void Synchronously(const std::function<void()>& call) override {
    call();
    if (duringPreparation) RequestCancel(cancel, *this);
  }
  std::atomic<bool>& cancel;
  bool duringPreparation = false;
};

TEST(Execute, ACancelBeforeOrDuringThePreparationCancelsTheRun) {
  for (const bool duringPreparation : {false, true}) {
    SCOPED_TRACE(duringPreparation ? "during the preparation" : "before the worker starts");
    TempDir dir;
    ScopedWorkingFolder cwd(dir.path());
    XPlaneFixture x(dir.path() / "X-Plane 11");
    x.AddTile(-89, 33);
    std::atomic<bool> cancel{false};
    EarlyCancelReporter report(cancel);
    report.duringPreparation = duringPreparation;
    if (!duringPreparation) RequestCancel(cancel, report);
    SceneryJob job = x.Job("-88.9", "-88.1", "33.1", "33.9");
    ToolPaths paths = x.Paths();
    WorkerContext context{job, paths, RunFlags{RunMode::XPlane}, cancel, report, ""};
    const WorkerOutcome outcome = Execute(context);
    EXPECT_EQ(outcome, WorkerOutcome::Cancelled);
    TerminateRun(context, outcome);
    const auto lines = report.Texts();
    EXPECT_TRUE(Contains(lines, "Canceling ..."));
    EXPECT_FALSE(Contains(lines, "Generating X-Plane files via Method 1"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Done in", 0) == 0; }),
              0);
    EXPECT_EQ(lines.back(), "File generation canceled by user!");
    EXPECT_FALSE(fs::exists(x.Package()));
  }
}

// Sets the cancel flag at the first progress step after `trigger` is logged.
struct StepCancellingReporter : RecordingReporter {
  StepCancellingReporter(std::atomic<bool>& flag, std::string trigger)
      : cancel(flag), when(std::move(trigger)) {}
  void Log(const std::string& text, bool toStatus) override {
    RecordingReporter::Log(text, toStatus);
    if (text == when) armed = true;
  }
  void StepProgress() override {
    RecordingReporter::StepProgress();
    if (armed && !cancel) RequestCancel(cancel, *this);
  }
  std::atomic<bool>& cancel;
  std::string when;
  bool armed = false;
};

// A grid of thousands of columns splits the outside parts along the area's south and north sides
// into thousands of pieces; a request is seen between two triangles of the stage, which stops
// there, and the run ends before the next stage.
TEST(GenerateXPlane, ACancelDuringTheAreaEdgeStageOfAWideGridStopsItBetweenTwoTriangles) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  XPlaneFixture x(dir.path() / "X-Plane 11");
  x.AddTile(-89, 33, 40);
  std::atomic<bool> cancel{false};
  StepCancellingReporter report(cancel, "Correcting area-edge triangles within DSF 1");
  SceneryJob job = x.Job("-88.9", "-88.1", "33.1", "33.9", 4000, 1);
  veltrana::Run run(job, x.Paths(), RunFlags{RunMode::XPlane}, cancel, report);
  EXPECT_EQ(GenerateXPlane(run), RunOutcome::Cancelled);
  const std::size_t edgeTriangles = run.mesh.BadEdgeTris.size() / 3;
  ASSERT_GT(edgeTriangles, 100u);
  EXPECT_GT(run.mesh.GoodEdgeTris.size(), 0u);
  EXPECT_LT(run.mesh.GoodEdgeTris.size(), edgeTriangles / 10);
  const auto lines = report.Texts();
  EXPECT_TRUE(Contains(lines, "Canceling ..."));
  EXPECT_FALSE(Contains(lines, "Correcting multi-image triangles within DSF 1"));
  EXPECT_EQ(Listing(x.Package()), std::vector<std::string>{});
}

// The finest grids the image count allows: every image boundary's corner and crossing travels
// as 9-decimal text, and the new mesh must still hold no T-junction. The tile's stages run as a
// generation runs them; the million terrain files are left out, every image naming one. About a
// minute; ImageBounds.OuterSidesAreTheAreasSidesOnFineGrids and
// CorrectMultiImageTriangles.AnEdgePassingACornerWithinTheLastDecimalAddsNoTJunction test the
// two causes quickly.
TEST(NewDsf, GridsOfAMillionImagesAddNoTJunctions) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  for (const int columns : {1000, 999}) {
    SCOPED_TRACE(columns);
    TempDir dir;
    ScopedWorkingFolder cwd(dir.path());
    XPlaneFixture x(dir.path() / "X-Plane 11");
    x.AddTile(-89, 33);
    RecordingReporter report;
    std::atomic<bool> cancel{false};
    SceneryJob job = x.Job("-88.9", "-88.1", "33.1", "33.9", columns, 1000);
    veltrana::Run run(job, x.Paths(), RunFlags{RunMode::XPlane}, cancel, report);
    PrepareRun(run);
    ASSERT_TRUE(run.JobValid && run.DsfFilesFound);
    run.ImageDefLines.assign(static_cast<std::size_t>(columns) * 1000, "TERRAIN_DEF terrain/a.ter");
    run.TileIndex = 0;
    for (auto stage :
         {CaptureDsfTerrain, SortTriangles, CorrectAreaEdgeTriangles, CorrectMultiImageTriangles,
          CreateFinalTriangles, ResolveElevations, SetSTCoordinatesAndNormals, WriteNewDsf}) {
      stage(run);
    }
    LeaveSourceFolder(run);
    run.tools.Release();
    EXPECT_TRUE(run.TileFailures.empty());
    const auto lines = report.Texts();
    const auto check = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("Mesh check for DSF 1", 0) == 0;
    });
    ASSERT_NE(check, lines.end());
    std::cout << *check << '\n';
    EXPECT_EQ(check->substr(check->size() - 22), "; no T-junctions added") << *check;
  }
}

TEST(Execute, ErrorReportCarriesTheErrorsOwnMessage) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  XPlaneFixture x(dir.path() / "X-Plane 11");
  x.AddTile(-89, 33);
  SceneryJob job = x.Job("-88.9", "-88.1", "33.1", "33.9");
  job.XImageStart = "x";
  ToolPaths paths = x.Paths();
  RecordingReporter report;
  std::atomic<bool> cancel{false};
  WorkerContext context{job, paths, RunFlags{RunMode::XPlane}, cancel, report, ""};
  EXPECT_EQ(Execute(context), WorkerOutcome::Error);
  const auto lines = report.Texts();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "An error occurred! See Messages for more info.");
  EXPECT_EQ(lines[lines.size() - 2], "\"x\" is not a valid integer value");
  EXPECT_EQ(
      lines.back(),
      "Please send this log to \"support@veltrana.org\" with the subject \"Veltrana error log\" "
      "so this problem can be analyzed and fixed.");
}

// A front end that keeps the job itself (the desktop window): every run takes its job from it
// and a batch reads its input files into it, each only through the reporter's hand-over.
class HandOverReporter : public RecordingReporter {
 public:
  void Synchronously(const std::function<void()>& call) override {
    ++depth;
    ++handOvers;
    call();
    --depth;
  }
  int depth = 0;
  int handOvers = 0;
};

class RecordingHost : public JobHost {
 public:
  explicit RecordingHost(HandOverReporter& report) : report_(report) {}
  void TakeJob(SceneryJob& job, ToolPaths& paths) override {
    EXPECT_EQ(report_.depth, 1);
    calls.push_back("take " + shown.Scenery);
    job = shown;
    paths = shownPaths;
  }
  void ReadInputFile(const std::string& path) override {
    EXPECT_EQ(report_.depth, 1);
    calls.push_back("read " + path);
    veltrana::ReadInputFile(path, shown, shownPaths, report_);
  }
  SceneryJob shown;
  ToolPaths shownPaths;
  std::vector<std::string> calls;

 private:
  HandOverReporter& report_;
};

TEST(RunBatch, AJobHostGivesEveryJobAndReadsEveryInputFileThroughTheHandOver) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  SceneryJob a;
  a.Scenery = "A";  // the empty image counts fail validation: no tile is needed
  WriteInputFile("a.txt", a, {});
  a.Scenery = "B";
  WriteInputFile("b.txt", a, {});
  WriteFile(dir.path() / "batch.txt", "a.txt\n\nb.txt\n");

  HandOverReporter report;
  RecordingHost host(report);
  SceneryJob job;
  job.Scenery = "never run";
  ToolPaths paths;
  std::atomic<bool> cancel{false};
  WorkerContext context{job, paths, RunFlags{RunMode::Batch}, cancel, report, "batch.txt"};
  context.host = &host;
  EXPECT_EQ(Execute(context), WorkerOutcome::NotRunnable);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"read a.txt", "take A", "take A", "read b.txt", "take B"}));
  // Per job its taking and its validation; per input file its reading.
  EXPECT_EQ(report.handOvers, 3 * 2 + 2);
  const std::vector<std::string> lines = report.Texts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kEmptyFieldsMessage)), 3);
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
    cwd_ = std::make_unique<ScopedWorkingFolder>(dir_.path());
    x_.AddTile(-89, 33);
  }
  std::string WriteJob(const std::string& name, SceneryJob job) {
    WriteInputFile(name, job, x_.Paths());
    return name;
  }
  WorkerOutcome RunList(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& n : names) list += n + "\r\n";
    WriteFile(dir_.path() / "batch.txt", list);
    ToolPaths paths;
    RecordingReporter* r = &report_;
    WorkerContext context{job_, paths, RunFlags{RunMode::Batch}, cancel_, *r, "batch.txt"};
    return Execute(context);
  }
  int Count(const std::string& prefix) const {
    const auto lines = report_.Texts();
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }

  TempDir dir_;
  std::unique_ptr<ScopedWorkingFolder> cwd_;
  XPlaneFixture x_{dir_.path() / "X-Plane 11"};
  SceneryJob job_;
  RecordingReporter report_;
  std::atomic<bool> cancel_{false};
};

TEST_F(BatchTest, JobWithAnEmptyNameFailsValidationAndTheBatchGoesOn) {
  SceneryJob good = x_.Job("-88.9", "-88.1", "33.1", "33.9", 1, 1);
  SceneryJob unnamed = good;
  unnamed.Scenery.clear();
  const auto outcome = RunList(
      {WriteJob("one.txt", good), WriteJob("two.txt", unnamed), WriteJob("three.txt", good)});
  EXPECT_EQ(outcome, WorkerOutcome::NotRunnable);
  EXPECT_EQ(Count("Done in"), 2);
  EXPECT_EQ(Count("One or more of the fields is empty"), 1);
  EXPECT_EQ(report_.Texts().back(), "Batch summary: 2 done, 1 invalid, 0 failed, 0 cancelled");
}

TEST_F(BatchTest, JobRaisingAnErrorStopsTheBatchAndSaysWhichFile) {
  SceneryJob good = x_.Job("-88.9", "-88.1", "33.1", "33.9", 1, 1);
  SceneryJob broken = good;
  broken.XImageStart = "1.5";
  const auto outcome = RunList(
      {WriteJob("one.txt", good), WriteJob("two.txt", broken), WriteJob("three.txt", good)});
  EXPECT_EQ(outcome, WorkerOutcome::Error);
  EXPECT_EQ(Count("Done in"), 1);
  EXPECT_EQ(Count("Reading input file three.txt"), 0);
  const auto lines = report_.Texts();
  EXPECT_EQ(lines[lines.size() - 2],
            "The batch stopped at input file two.txt: \"1.5\" is not a valid integer value");
  EXPECT_EQ(lines.back(), "Batch summary: 1 done, 0 invalid, 1 failed, 0 cancelled");
}

}  // namespace
}  // namespace veltrana

namespace veltrana {
namespace {

class PackageRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
    source_ = x_.AddTile(-89, 33);
  }
  RunOutcome Generate(int images = 2) {
    report_.lines.clear();
    veltrana::Run run(x_.Job("-88.9", "-88.1", "33.1", "33.9", images, images), paths_,
                      RunFlags{RunMode::XPlane}, cancel_, report_);
    return GenerateXPlane(run);
  }
  bool Logged(const std::string& text) const { return Contains(report_.Texts(), text); }
  // The line after "Done in ...".
  std::string AfterDone() const {
    const auto lines = report_.Texts();
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
      if (lines[k].rfind("Done in ", 0) == 0) return lines[k + 1];
    }
    return "(no Done in line)";
  }
  fs::path Dsf() const { return x_.Package() / "Earth nav data/+30-090/+33-089.dsf"; }
  std::string SevenZipScript(const std::string& body) const {
    return testing::WriteScript(dir_.path() / "7z-standin", body);
  }

  TempDir dir_;
  ScopedWorkingFolder cwd_{dir_.path()};
  XPlaneFixture x_{dir_.path() / "X-Plane 11"};
  ToolPaths paths_ = x_.Paths();
  fs::path source_;
  RecordingReporter report_;
  std::atomic<bool> cancel_{false};
};

TEST_F(PackageRunTest, ANewDsfThatFailsNeverAppearsAndTheRunEndsWithErrors) {
  struct Case {
    const char* variable;
    const char* value;
    const char* sevenZip;  // a script body, or nullptr for the real 7-Zip
    const char* specLine;  // the line the failing step logs
    const char* reason;
  };
  for (const Case& c :
       {Case{"VELTRANA_STANDIN_FAIL", "-text2dsf", nullptr,
             "  An error occurred while converting new DSF 1",
             "the converter exited with status 3"},
        Case{"VELTRANA_STANDIN_CRASH", "-text2dsf", nullptr,
             "  An error occurred while converting new DSF 1",
             "the converter exited with status 134"},
        Case{nullptr, nullptr, "exit 2", "  An error occurred while 7-zipping new DSF 1",
             "7-Zip exited with status 2"}}) {
    fs::remove_all(x_.Package());
    paths_ = x_.Paths();
    if (c.sevenZip != nullptr) paths_.SevenZipPath = SevenZipScript(c.sevenZip);
    const ScopedEnv env(c.variable != nullptr ? c.variable : "VELTRANA_UNUSED", c.value);
    EXPECT_EQ(Generate(), RunOutcome::FinishedWithErrors) << c.reason;
    EXPECT_TRUE(Logged(c.specLine)) << c.reason;
    const std::string failure =
        std::string("DSF 1 (+33-089): its new DSF was not written: ") + c.reason;
    EXPECT_TRUE(Logged("  " + failure)) << ::testing::PrintToString(report_.Texts());
    EXPECT_EQ(AfterDone(), "Finished with errors: " + failure + ".  The package \"" +
                               x_.Package().string() +
                               "\" is left as it was before this run: nothing it wrote was "
                               "moved into place.");
    EXPECT_EQ(report_.Texts().back(), kSeparatorLine);
    // Nothing of the run is in the package: not the DSF, not the terrain files.
    EXPECT_EQ(Listing(x_.Package()), std::vector<std::string>{}) << c.reason;
  }
}

TEST_F(PackageRunTest, ASourceTextCutShortFailsTheTileInsteadOfLeavingAHole) {
  const ScopedEnv env("VELTRANA_STANDIN_CUT", "90:-dsf2text");
  EXPECT_EQ(Generate(), RunOutcome::FinishedWithErrors);
  EXPECT_FALSE(fs::exists(Dsf()));
  EXPECT_EQ(AfterDone().rfind("Finished with errors: DSF 1 (+33-089): its source DSF \"" +
                                  source_.string() +
                                  "\" could not be converted to text: the converter exited "
                                  "with status 0, but its text does not end with the line \"# "
                                  "Result code: 0\".",
                              0),
            0u)
      << AfterDone();
  EXPECT_FALSE(Logged("Sorting triangles within DSF 1"));
}

TEST_F(PackageRunTest, AFailingRerunLeavesThePreviousPackageAsItWas) {
  ASSERT_EQ(Generate(), RunOutcome::Done);
  const std::string dsf = ReadFile(Dsf());
  const std::string manifest = ReadFile(x_.Package() / "veltrana-package.txt");
  EXPECT_EQ(manifest,
            "#### Veltrana package manifest: the files that its last run wrote ####\r\n"
            "Earth nav data/+30-090/+33-089.dsf\r\n"
            "terrain/Demo_1_1.ter\r\nterrain/Demo_1_2.ter\r\n"
            "terrain/Demo_2_1.ter\r\nterrain/Demo_2_2.ter\r\n");
  const ScopedEnv env("VELTRANA_STANDIN_FAIL", "-text2dsf");
  EXPECT_EQ(Generate(3), RunOutcome::FinishedWithErrors);
  EXPECT_EQ(ReadFile(Dsf()), dsf);
  EXPECT_EQ(ReadFile(x_.Package() / "veltrana-package.txt"), manifest);
  EXPECT_EQ(
      Listing(x_.Package() / "terrain"),
      (std::vector<std::string>{"Demo_1_1.ter", "Demo_1_2.ter", "Demo_2_1.ter", "Demo_2_2.ter"}));
  EXPECT_EQ(Listing(x_.Package()), (std::vector<std::string>{"Earth nav data", "terrain",
                                                             "textures", "veltrana-package.txt"}));
}

TEST_F(PackageRunTest, ARerunRemovesOnlyWhatThePreviousManifestListsAndItDidNotWrite) {
  ASSERT_EQ(Generate(2), RunOutcome::Done);
  WriteFile(x_.Package() / "textures/Demo_2_2.png", "an image");
  WriteFile(x_.Package() / "notes.txt", "the user's own");
  WriteFile(x_.Package() / "terrain/extra.ter", "not ours");
  ASSERT_EQ(Generate(1), RunOutcome::Done);
  EXPECT_TRUE(
      Logged("Removed 3 file(s) that the previous run wrote into the package and this "
             "run did not write again"));
  EXPECT_EQ(Listing(x_.Package() / "terrain"),
            (std::vector<std::string>{"Demo_1_1.ter", "extra.ter"}));
  EXPECT_TRUE(fs::exists(x_.Package() / "textures/Demo_2_2.png"));
  EXPECT_TRUE(fs::exists(x_.Package() / "notes.txt"));
  EXPECT_TRUE(fs::exists(Dsf()));
}

TEST_F(PackageRunTest, APackageLockedByAnotherRunIsRefusedBeforeAnythingIsWritten) {
  fs::create_directories(x_.Package());
  FileLock other;
  std::string detail;
  ASSERT_EQ(other.TryLock((x_.Package() / "veltrana-package.lock").string(), detail),
            FileLock::Result::Acquired);
  EXPECT_EQ(Generate(), RunOutcome::NotRunnable);
  EXPECT_EQ(report_.Texts().back(), "The scenery package \"" + x_.Package().string() +
                                        "\" is being written by another run (process " +
                                        std::to_string(getpid()) +
                                        ").  Wait until it has ended and try again.");
  EXPECT_EQ(Listing(x_.Package()), std::vector<std::string>{"veltrana-package.lock"});
}

TEST_F(PackageRunTest, AReadOnlyInstalledSceneryIsOnlyRead) {
  const fs::path folder = source_.parent_path();
  const auto before = Listing(folder);
  const auto modified = fs::last_write_time(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const RunOutcome outcome = Generate();
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(outcome, RunOutcome::Done);
  EXPECT_EQ(Listing(folder), before);
  EXPECT_EQ(fs::last_write_time(folder), modified);
  EXPECT_TRUE(fs::exists(Dsf()));
}

TEST_F(PackageRunTest, ATileWithoutTerrainInTheAreaSaysSo) {
  WriteFile(source_,
            "XPLNEDSFI\n800\nDSF2TEXT\n\nPROPERTY sim/west -89\nPROPERTY sim/east -88\n"
            "PROPERTY sim/north 34\nPROPERTY sim/south 33\n# Result code: 0\n");
  EXPECT_EQ(Generate(), RunOutcome::Done);
  EXPECT_TRUE(
      Logged("Warning: no terrain triangle of DSF 1 (+33-089) lies inside the scenery "
             "area"));
  EXPECT_FALSE(fs::exists(Dsf()));
}

// LIT only keeps the terrain files as the job asks, without a day texture, and warns where
// X-Plane needs one.
TEST_F(PackageRunTest, LitOnlyWarnsFromXPlane10On) {
  const std::string warning =
      "Warning: LIT only leaves the day texture out of every terrain file, but X-Plane 10 and "
      "later need a day texture in each terrain file";
  for (const XPlaneVersion version : {XPlaneVersion::V9, XPlaneVersion::V11}) {
    SCOPED_TRACE(static_cast<int>(version));
    SceneryJob job = x_.Job("-88.9", "-88.1", "33.1", "33.9", 1, 1);
    job.LITonly = true;
    job.Version = version;
    report_.lines.clear();
    veltrana::Run run(job, paths_, RunFlags{RunMode::XPlane}, cancel_, report_);
    PrepareRun(run);
    ASSERT_EQ(run.grid.LonImages, 1);
    WriteTerrainFiles(run);
    EXPECT_EQ(Logged(warning), version == XPlaneVersion::V11);
    const std::string ter = ReadFile(x_.Package() / "terrain" / (job.Scenery + "_1_1.ter"));
    EXPECT_EQ(ter.find("BASE_TEX"), std::string::npos) << ter;
    EXPECT_NE(ter.find("LIT_TEX_NOWRAP ../textures/LIT_"), std::string::npos) << ter;
  }
}

TEST_F(PackageRunTest, CancelBetweenTerrainFilesStopsThemAndSaysThePackageIsIncomplete) {
  CancellingReporter report(cancel_, "Writing TER files");
  veltrana::Run run(x_.Job("-88.9", "-88.1", "33.1", "33.9", 3, 3), paths_,
                    RunFlags{RunMode::XPlane}, cancel_, report);
  EXPECT_EQ(GenerateXPlane(run), RunOutcome::Cancelled);
  EXPECT_EQ(Listing(x_.Package()), std::vector<std::string>{});
  EXPECT_EQ(report.Texts().back(),
            "The run was canceled.  The package \"" + x_.Package().string() +
                "\" is left as it was before this run: nothing it wrote was moved into place.");
  EXPECT_FALSE(fs::exists(x_.Package() / "veltrana-package.lock"));
}

}  // namespace
}  // namespace veltrana
