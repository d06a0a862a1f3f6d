#include "planning/generate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "planning/run.h"
#include "planning/run_body.h"
#include "support/xplane_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RecordingReporter;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;
using testing::XPlaneFixture;

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

bool HasSevenZip() { return fs::exists("/usr/bin/7zz"); }

TEST(DoneMessage, RoundsAndSplitsTheTime) {
  EXPECT_EQ(DoneMessage(65, "KSTF"),
            "Done in 0h:1m:5s. Place your images in \"Custom Scenery/KSTF/textures\"");
  EXPECT_EQ(DoneMessage(3725, "A"),
            "Done in 1h:2m:5s. Place your images in \"Custom Scenery/A/textures\"");
}

TEST(RemoveRasterSideFiles, OnlyTheTilesOwnSideFilesGo) {
  TempDir dir;
  const fs::path dsf = dir.path() / "+33-089.dsf";
  for (const char* name : {"+33-089.dsf.txt.elevation.raw", "+33-089.dsf.txt.sea_level.raw",
                           "+34-089.dsf.txt.elevation.raw", "mine.raw", "+33-089.dsf"}) {
    WriteFile(dir.path() / name, "x");
  }
  RemoveRasterSideFiles(dsf.string());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"+33-089.dsf", "+34-089.dsf.txt.elevation.raw",
                                            "mine.raw"}));
}

TEST(GenerateXPlane, InvalidJobLogsOnlyTheValidationMessage) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  XPlaneFixture x(dir.path() / "X-Plane 11");
  SceneryJob job = x.Job("-88.9", "-88.1", "33.1", "33.9");
  job.Scenery.clear();
  RecordingReporter report;
  std::atomic<bool> cancel{false};
  veltrana::Run run(job, x.Paths(), {}, cancel, report);
  EXPECT_EQ(GenerateXPlane(run), RunOutcome::NotRunnable);
  EXPECT_EQ(report.Texts().size(), 1u);
}

TEST(GenerateXPlane, WritesThePackageAndCoversTheSourceArea) {
  if (!HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  XPlaneFixture x(dir.path() / "X-Plane 11");
  const fs::path source = x.AddTile(-89, 33);
  const std::string sourceBytes = ReadFile(source);
  WriteFile(source.string() + ".txt.elevation.raw", "raster");
  WriteFile(source.parent_path() / "user.raw", "keep me");
  RecordingReporter report;
  std::atomic<bool> cancel{false};
  veltrana::Run run(x.Job("-88.9", "-88.1", "33.1", "33.9"), x.Paths(), {}, cancel, report);
  ASSERT_EQ(GenerateXPlane(run), RunOutcome::Done);
  const auto lines = report.Texts();
  EXPECT_TRUE(Contains(lines, "Mesh check for DSF 1: the new terrain covers the same area as the "
                              "source (1.000000000 square degrees)"))
      << ::testing::PrintToString(lines);
  const fs::path pkg = x.Package();
  for (const char* file : {"terrain/Demo_1_1.ter", "terrain/Demo_2_2.ter",
                           "Earth nav data/+30-090/+33-089.dsf"}) {
    EXPECT_TRUE(fs::exists(pkg / file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(pkg / "textures"));
  EXPECT_EQ(ReadFile(pkg / "Earth nav data/+30-090/+33-089.dsf").substr(0, 2), "7z");
  // The installed scenery is left as it was, apart from this run's own side files.
  EXPECT_EQ(ReadFile(source), sourceBytes);
  EXPECT_FALSE(fs::exists(source.string() + ".txt"));
  EXPECT_FALSE(fs::exists(source.string() + ".txt.elevation.raw"));
  EXPECT_TRUE(fs::exists(source.parent_path() / "user.raw"));
  EXPECT_EQ(lines.back(), kSeparatorLine);
  EXPECT_EQ(lines[lines.size() - 2].rfind("Done in ", 0), 0u);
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
  EXPECT_EQ(Execute(context), WorkerOutcome::Cancelled);
  TerminateRun(context);
  const auto lines = report.Texts();
  EXPECT_TRUE(Contains(lines, "Creating final triangles for DSF 1"));
  EXPECT_TRUE(Contains(lines, "Canceling ..."));
  EXPECT_FALSE(Contains(lines, "Creating final triangles for DSF 2"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Done in", 0) == 0; }),
            0);
  EXPECT_EQ(lines.back(), "File generation canceled by user!");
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
  EXPECT_EQ(lines.back(),
            "Please send this log to \"support@veltrana.org\" with the subject \"Veltrana error log\" "
            "so this problem can be analyzed and fixed.");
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
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    }));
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
  const auto outcome = RunList({WriteJob("one.txt", good), WriteJob("two.txt", unnamed),
                                WriteJob("three.txt", good)});
  EXPECT_EQ(outcome, WorkerOutcome::NotRunnable);
  EXPECT_EQ(Count("Done in"), 2);
  EXPECT_EQ(Count("One or more of the fields is empty"), 1);
}

TEST_F(BatchTest, JobRaisingAnErrorStopsTheBatchAndSaysWhichFile) {
  SceneryJob good = x_.Job("-88.9", "-88.1", "33.1", "33.9", 1, 1);
  SceneryJob broken = good;
  broken.XImageStart = "1.5";
  const auto outcome = RunList({WriteJob("one.txt", good), WriteJob("two.txt", broken),
                                WriteJob("three.txt", good)});
  EXPECT_EQ(outcome, WorkerOutcome::Error);
  EXPECT_EQ(Count("Done in"), 1);
  EXPECT_EQ(Count("Reading input file three.txt"), 0);
  EXPECT_EQ(report_.Texts().back(),
            "The batch stopped at input file two.txt: \"1.5\" is not a valid integer value");
}

}  // namespace
}  // namespace veltrana
