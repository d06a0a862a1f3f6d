#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/errors.h"
#include "model/run.h"
#include "planning/prepare_run.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::RecordingReporter;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;
using Line = RecordingReporter::Line;

constexpr double kTolerance = 1e-9;
constexpr const char* kSingleImageLine = "*** Single Image Debug Mode ***";
constexpr const char* kDebugOutputLine = "*** Debug Output Mode ***";
constexpr const char* kNotWholeMessage =
    "One of the \"number of images\" fields is not a whole number, please correct the values in "
    "these fields and try again.";

double Merc(double latitudeDegrees) {
  return std::log(std::tan(std::numbers::pi / 4 + latitudeDegrees * std::numbers::pi / 360));
}
double InverseMerc(double y) {
  return (2 * std::atan(std::exp(y)) - std::numbers::pi / 2) * 180 / std::numbers::pi;
}

// A valid X-Plane 11 job for the 4 × 2 Tupelo photos in a temporary working folder, with the
// installed source tile in place.
class PrepareRunTest : public ::testing::Test {
 protected:
  PrepareRunTest() : cwd_(dir_.path()) {
    WriteFile(dir_.path() / "7za", "");
    WriteFile(dir_.path() / "xp" / kInstalledTile, "XPLNEDSF");
    std::filesystem::create_directories(dir_.path() / "xp" / "Custom Scenery");
    job_.Scenery = "Tupelo";
    job_.LonImages = "4";
    job_.LatImages = "2";
    job_.LonWest = "-88.643745";
    job_.LonEast = "-88.423985";
    job_.LatSouth = "33.612474";
    job_.LatNorth = "33.878534";
    job_.CoordsType = CoordinatesBasis::EntireArea;
    job_.Version = XPlaneVersion::V11;
    paths_ = {X(), VELTRANA_STANDIN_DSFTOOL, (dir_.path() / "7za").string()};
  }

  std::string X() const { return (dir_.path() / "xp").string(); }
  std::string InstalledTile() const { return X() + "/" + kInstalledTile; }

  veltrana::Run& Prepare(RunFlags flags = {}) {
    run_ = std::make_unique<veltrana::Run>(job_, paths_, flags, cancel_, report_);
    PrepareRun(*run_);
    return *run_;
  }

  static constexpr const char* kInstalledTile =
      "Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf";
  TempDir dir_;
  ScopedWorkingFolder cwd_;
  SceneryJob job_;
  ToolPaths paths_;
  std::atomic<bool> cancel_{false};
  RecordingReporter report_;
  std::unique_ptr<veltrana::Run> run_;
};

TEST_F(PrepareRunTest, ValidJobGetsItsGridAndTileList) {
  const veltrana::Run& run = Prepare();
  EXPECT_TRUE(run.JobValid);
  EXPECT_TRUE(run.DsfFilesFound);
  const std::vector<Line> lines = {
      {"Getting the DSF file list", true},
      {"Number of DSF files to process = 1", false},
      {"DSF 1 = " + InstalledTile(), false},
      {"Got the DSF file list", false},
  };
  EXPECT_EQ(report_.lines, lines);

  const ImageGrid& g = run.grid;
  EXPECT_EQ(g.LonImages, 4);
  EXPECT_EQ(g.LatImages, 2);
  EXPECT_EQ(g.XImageStart, 1);
  EXPECT_EQ(g.YImageStart, 1);
  EXPECT_DOUBLE_EQ(g.AreaWest, -88.643745);
  EXPECT_DOUBLE_EQ(g.AreaEast, -88.423985);
  EXPECT_DOUBLE_EQ(g.AreaSouth, 33.612474);
  EXPECT_DOUBLE_EQ(g.AreaNorth, 33.878534);
  EXPECT_NEAR(g.ImageWidth, 0.05494, kTolerance);
  EXPECT_NEAR(g.SWImageEast, -88.588805, kTolerance);
  EXPECT_NEAR(g.ImageHeight, 0.13303, kTolerance);
  EXPECT_NEAR(g.SWImageNorth, 33.745504, kTolerance);
  EXPECT_NEAR(g.AC3DOriginLon, -88.643745 - 4 * 0.05494, kTolerance);
  EXPECT_NEAR(g.AC3DOriginLat, 33.612474 - 4 * 0.13303, kTolerance);
  const Rect last = ImageBounds(g, 3, 1);
  EXPECT_NEAR(last.west, -88.478925, kTolerance);
  EXPECT_NEAR(last.east, -88.423985, kTolerance);
  EXPECT_NEAR(last.south, 33.745504, kTolerance);
  EXPECT_NEAR(last.north, 33.878534, kTolerance);

  ASSERT_EQ(run.tiles.size(), 1u);
  EXPECT_EQ(run.tiles[0].DsfPath, InstalledTile());
  EXPECT_EQ(run.tiles[0].TileFileName, "+33-089");
}

TEST_F(PrepareRunTest, EntireAreaMercatorKeepsTheTypedNorth) {
  job_.ImageryLatitude = LatitudeSpacing::Mercator;
  const ImageGrid& g = Prepare().grid;
  EXPECT_EQ(g.Spacing, LatitudeSpacing::Mercator);
  EXPECT_DOUBLE_EQ(g.AreaNorth, 33.878534);
  const double mH = (Merc(33.878534) - Merc(33.612474)) / 2;
  EXPECT_NEAR(g.ImageHeight, mH, 1e-15);
  EXPECT_NEAR(g.SWImageNorth, InverseMerc(Merc(33.612474) + mH), kTolerance);
  EXPECT_NEAR(g.AC3DOriginLat, InverseMerc(Merc(33.612474) - 4 * mH), kTolerance);
  EXPECT_NEAR(ImageBounds(g, 3, 1).north, 33.878534, kTolerance);
}

TEST_F(PrepareRunTest, SouthWesternImageGrowsTheAreaByTheImageCounts) {
  job_.CoordsType = CoordinatesBasis::SouthWesternImage;
  job_.LonWest = "-88.6";
  job_.LonEast = "-88.5";
  job_.LatSouth = "33.6";
  job_.LatNorth = "33.7";
  job_.LonImages = "3";
  job_.LatImages = "2";

  const ImageGrid linear = Prepare().grid;
  EXPECT_NEAR(linear.AreaEast, -88.3, kTolerance);
  EXPECT_NEAR(linear.AreaNorth, 33.8, kTolerance);
  EXPECT_DOUBLE_EQ(linear.SWImageEast, -88.5);
  EXPECT_DOUBLE_EQ(linear.SWImageNorth, 33.7);
  EXPECT_NEAR(ImageBounds(linear, 2, 1).east, -88.3, kTolerance);
  EXPECT_NEAR(ImageBounds(linear, 2, 1).north, 33.8, kTolerance);

  job_.ImageryLatitude = LatitudeSpacing::Mercator;
  const ImageGrid mercator = Prepare().grid;
  const double mH = Merc(33.7) - Merc(33.6);
  EXPECT_NEAR(mercator.AreaEast, -88.3, kTolerance);
  EXPECT_NEAR(mercator.AreaNorth, InverseMerc(Merc(33.6) + 2 * mH), kTolerance);
  EXPECT_LT(mercator.AreaNorth, 33.8 - 1e-6);
  EXPECT_NEAR(ImageBounds(mercator, 2, 1).north, mercator.AreaNorth, kTolerance);
}

TEST_F(PrepareRunTest, StartNumbersAndSignedCountsAreConverted) {
  job_.XImageStart = "-3";
  job_.YImageStart = "12";
  job_.LonImages = "  +4";
  job_.LatImages = "2";
  const veltrana::Run& run = Prepare();
  ASSERT_TRUE(run.JobValid);
  EXPECT_EQ(run.grid.XImageStart, -3);
  EXPECT_EQ(run.grid.YImageStart, 12);
  EXPECT_EQ(run.grid.LonImages, 4);
}

TEST_F(PrepareRunTest, DebugModesAreAnnouncedSingleImageFirst) {
  struct Case {
    bool singleImage, debugOutput;
    std::vector<Line> first;
  };
  const std::vector<Case> cases = {
      {false, false, {{"Getting the DSF file list", true}}},
      {true, false, {{kSingleImageLine, true}, {"Getting the DSF file list", true}}},
      {false, true, {{kDebugOutputLine, true}, {"Getting the DSF file list", true}}},
      {true,
       true,
       {{kSingleImageLine, true}, {kDebugOutputLine, true}, {"Getting the DSF file list", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.singleImage) + std::to_string(c.debugOutput));
    report_.lines.clear();
    RunFlags flags;
    flags.SingleImageDebugMode = c.singleImage;
    flags.DebugOutputMode = c.debugOutput;
    Prepare(flags);
    ASSERT_GE(report_.lines.size(), c.first.size());
    EXPECT_EQ(std::vector<Line>(report_.lines.begin(), report_.lines.begin() + c.first.size()),
              c.first);
  }
}

TEST_F(PrepareRunTest, InvalidJobLogsOnlyTheValidationMessageAndTheFieldItMeans) {
  job_.Scenery = "";
  job_.XImageStart = "not a number";  // never reached
  RunFlags flags;
  flags.SingleImageDebugMode = true;
  flags.DebugOutputMode = true;
  const veltrana::Run& run = Prepare(flags);
  EXPECT_FALSE(run.JobValid);
  EXPECT_FALSE(run.DsfFilesFound);
  EXPECT_TRUE(run.tiles.empty());
  const std::vector<Line> lines = {
      {"One or more of the fields is empty, please complete the form before attempting to the "
       "generate the scenery files.",
       true},
      {"  Scenery in [Names] (the package's folder name) is empty", false},
  };
  EXPECT_EQ(report_.lines, lines);
}

TEST_F(PrepareRunTest, CountsThatAreNotWholeNumbersEndTheRunAfterTheDebugLines) {
  struct Case {
    std::string lon, lat;
  };
  const std::vector<Case> cases = {
      {"2.5", "2"}, {"4", "1e2"}, {"0.5", "2"}, {"4", "2.0"}, {"4", "\t2"}, {"1e7", "1e7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lon + " by " + c.lat);
    job_.LonImages = c.lon;
    job_.LatImages = c.lat;
    report_.lines.clear();
    RunFlags flags;
    flags.SingleImageDebugMode = true;
    flags.DebugOutputMode = true;
    const veltrana::Run& run = Prepare(flags);
    EXPECT_FALSE(run.JobValid);
    EXPECT_FALSE(run.DsfFilesFound);
    EXPECT_TRUE(run.tiles.empty());
    const std::vector<Line> lines = {
        {kSingleImageLine, true}, {kDebugOutputLine, true}, {kNotWholeMessage, true}};
    EXPECT_EQ(report_.lines, lines);
  }
}

TEST_F(PrepareRunTest, ValidationProblemsOfTheNumbersEndTheRunBeforeTheDebugLines) {
  struct Case {
    std::string name;
    std::function<void(SceneryJob&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"east not a number", [](SceneryJob& j) { j.LonEast = "-88.42398x5"; },
       "The \"LonEast\" field is not a number (\"-88.42398x5\").  Please correct it and try "
       "again."},
      {"no width", [](SceneryJob& j) { j.LonEast = j.LonWest; },
       "Your scenery area has no width or no height.  Please correct the coordinates and try "
       "again."},
      {"a whole number past 32 bits", [](SceneryJob& j) { j.LonImages = "3000000000"; },
       "Your image grid of 3000000000 by 2 images has more than 1000000 images.  Please correct "
       "the \"number of images\" fields and try again."},
      {"start number overflowing",
       [](SceneryJob& j) {
         j.LonImages = "2";
         j.XImageStart = "2147483647";
       },
       "The column numbers run past 2147483647 (\"XImageStart\" 2147483647 with \"LonImages\" "
       "2).  Please correct them and try again."},
  };
  const SceneryJob valid = job_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job_ = valid;
    c.change(job_);
    report_.lines.clear();
    RunFlags flags;
    flags.SingleImageDebugMode = true;
    const veltrana::Run& run = Prepare(flags);
    EXPECT_FALSE(run.JobValid);
    EXPECT_FALSE(run.DsfFilesFound);
    EXPECT_TRUE(run.tiles.empty());
    EXPECT_EQ(report_.lines, (std::vector<Line>{{c.message, true}}));
  }
}

TEST_F(PrepareRunTest, AWrongPathIsNamedInTheLogAfterThePathsMessage) {
  paths_.XPlanePath = (dir_.path() / "no-such-xp").string();
  paths_.SevenZipPath = dir_.path().string();
  const veltrana::Run& run = Prepare();
  EXPECT_FALSE(run.JobValid);
  const std::vector<Line> lines = {
      {"One of your paths is set incorrectly.  Check them and try again.", true},
      {"  The 7-Zip program \"" + dir_.path().string() + "\" is a folder, not a program.", false},
      {"  The X-Plane folder \"" + paths_.XPlanePath + "\" does not exist.", false},
  };
  EXPECT_EQ(report_.lines, lines);
}

TEST_F(PrepareRunTest, CountsThatAreNotWholeNumbersWinOverABadStartNumber) {
  job_.LonImages = "2.5";
  job_.XImageStart = "x";
  EXPECT_NO_THROW(Prepare());
  EXPECT_FALSE(run_->JobValid);
  EXPECT_EQ(report_.lines, (std::vector<Line>{{kNotWholeMessage, true}}));
}

TEST_F(PrepareRunTest, StartNumberThatIsNotAnIntegerRaisesConversionError) {
  struct Case {
    std::string x, y;
  };
  const std::vector<Case> cases = {
      {"1.5", "1"}, {"1", "abc"}, {"", "1"}, {"1", "2e1"}, {"1 ", "1"}, {"1", "1,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.x + "', '" + c.y + "'");
    job_.XImageStart = c.x;
    job_.YImageStart = c.y;
    report_.lines.clear();
    EXPECT_THROW(Prepare(), ConversionError);
    EXPECT_TRUE(run_->tiles.empty());
    EXPECT_TRUE(report_.lines.empty());
  }
}

TEST_F(PrepareRunTest, AnAreaBeyondTheGlobeRaisesConversionError) {
  job_.CoordsType = CoordinatesBasis::SouthWesternImage;
  job_.LonWest = "179.5";
  job_.LonEast = "180.0";
  job_.LatSouth = "33.6";
  job_.LatNorth = "33.7";
  job_.LonImages = "3";
  EXPECT_THROW(Prepare(), ConversionError);
  EXPECT_TRUE(run_->tiles.empty());
}

TEST_F(PrepareRunTest, MissingSourceTileEndsWithTheMissingFilesMessage) {
  fs::remove(dir_.path() / "xp" / kInstalledTile);
  const veltrana::Run& run = Prepare();
  EXPECT_TRUE(run.JobValid);
  EXPECT_FALSE(run.DsfFilesFound);
  ASSERT_GE(report_.lines.size(), 2u);
  EXPECT_EQ(report_.lines[report_.lines.size() - 2],
            (Line{"One or more of the DSF files could not be found.  Make sure you have the "
                  "necessary scenery installed and try again.",
                  true}));
  EXPECT_EQ(report_.lines.back(), (Line{"  DSF 1 (+33-089) was not found at " +
                                            (dir_.path() / "xp" / kInstalledTile).string(),
                                        false}));
}

TEST_F(PrepareRunTest, Version9NeedsNoSevenZip) {
  job_.Version = XPlaneVersion::V9;
  paths_.SevenZipPath = "";
  fs::remove_all(dir_.path() / "xp" / "Global Scenery");  // version 9 then uses Custom Scenery
  WriteFile(dir_.path() / "xp" / "Custom Scenery" / "-global terrain-" / "Earth nav data" /
                "+30-090" / "+33-089.dsf",
            "XPLNEDSF");
  const veltrana::Run& run = Prepare();
  EXPECT_TRUE(run.JobValid);
  EXPECT_TRUE(run.DsfFilesFound);
  ASSERT_EQ(run.tiles.size(), 1u);
  EXPECT_EQ(run.tiles[0].OverlayDsfPath,
            X() + "/Custom Scenery/-global overlays-/Earth nav data/+30-090/+33-089.dsf");
}

}  // namespace
}  // namespace veltrana
