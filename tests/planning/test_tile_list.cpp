#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/run.h"
#include "planning/tile_list.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::RecordingReporter;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;
using Line = RecordingReporter::Line;

constexpr const char* kMissingMessage =
    "One or more of the DSF files could not be found.  Make sure you have the necessary scenery "
    "installed and try again.";
constexpr const char* kMethod2Message =
    "One or more of the DSF files could not be found.  Continuing with Method 2.";

TEST(LatitudeName, GivesASignAndAtLeastTwoDigits) {
  struct Case {
    int v;
    std::string name;
  };
  const std::vector<Case> cases = {
      {0, "+00"},  {5, "+05"},  {9, "+09"},  {10, "+10"},  {33, "+33"},  {89, "+89"},  {90, "+90"},
      {-1, "-01"}, {-5, "-05"}, {-9, "-09"}, {-10, "-10"}, {-11, "-11"}, {-33, "-33"}, {-90, "-90"},
  };
  for (const Case& c : cases) EXPECT_EQ(LatitudeName(c.v), c.name) << c.v;
}

TEST(LongitudeName, GivesASignAndAtLeastThreeDigits) {
  struct Case {
    int v;
    std::string name;
  };
  const std::vector<Case> cases = {
      {0, "+000"},    {7, "+007"},    {9, "+009"},    {10, "+010"},  {45, "+045"},  {99, "+099"},
      {100, "+100"},  {120, "+120"},  {179, "+179"},  {180, "+180"}, {-1, "-001"},  {-5, "-005"},
      {-9, "-009"},   {-10, "-010"},  {-11, "-011"},  {-89, "-089"}, {-99, "-099"}, {-100, "-100"},
      {-101, "-101"}, {-120, "-120"}, {-180, "-180"},
  };
  for (const Case& c : cases) EXPECT_EQ(LongitudeName(c.v), c.name) << c.v;
}

TEST(TileColumnsAndRows, CountEveryWholeDegreeTheSpanTouches) {
  struct Case {
    double low, high;
    int count;
  };
  const std::vector<Case> cases = {
      {-88.643745, -88.423985, 1},  // inside one tile
      {-89.0, -88.0, 1},            // exactly one tile
      {-89.5, -88.0, 3},            // the third tile touches the span only along its western edge
      {-89.0, -87.0, 3},            // two whole degrees also reach the tile that starts at the end
      {-89.0, -89.0, 1},           {33.0, 34.5, 2},     {-0.5, 0.5, 2}, {0.0, 1.0, 1},
      {179.5, 180.0, 1},           {-180.0, -179.0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TileColumns(c.low, c.high), c.count) << c.low << " to " << c.high;
    EXPECT_EQ(TileRows(c.low, c.high), c.count) << c.low << " to " << c.high;
  }
}

TEST(LocateDsf, NamesTheTileAndItsTenDegreeFolder) {
  struct Case {
    double lon, lat;
    std::string file, folder;
  };
  const std::vector<Case> cases = {
      {-89, 33, "+33-089", "+30-090"},     {-10, -5, "-05-010", "-10-010"},
      {-88.6, 33.6, "+33-089", "+30-090"}, {0, -0.5, "-01+000", "-10+000"},
      {0, 0, "+00+000", "+00+000"},        {9.99, 9.99, "+09+009", "+00+000"},
      {10, 10, "+10+010", "+10+010"},      {-100, -11, "-11-100", "-20-100"},
      {-100.5, 45, "+45-101", "+40-110"},  {151.2, -33.9, "-34+151", "-40+150"},
  };
  for (const Case& c : cases) {
    for (XPlaneVersion version : {XPlaneVersion::V8, XPlaneVersion::V9, XPlaneVersion::V10,
                                  XPlaneVersion::V11, XPlaneVersion::V12}) {
      EXPECT_EQ(LocateDsf("/xp", version, "KSTF", c.lon, c.lat, DsfLookup::File), c.file);
      EXPECT_EQ(LocateDsf("/xp", version, "KSTF", c.lon, c.lat, DsfLookup::Folder), c.folder);
    }
  }
}

// A temporary working folder with an X-Plane folder "xp" in it.
class LocateDsfTest : public ::testing::Test {
 protected:
  LocateDsfTest() : cwd_(dir_.path()) { fs::create_directory(dir_.path() / "xp"); }

  std::string X() const { return (dir_.path() / "xp").string(); }
  void Place(const std::string& relativeToX) { WriteFile(dir_.path() / "xp" / relativeToX, "x"); }
  std::string Locate(XPlaneVersion version, DsfLookup kind) const {
    return LocateDsf(X(), version, "KSTF", -89, 33, kind);
  }

  TempDir dir_;
  ScopedWorkingFolder cwd_;
};

TEST_F(LocateDsfTest, Version11FallsBackToTheStandardPathWhenNothingIsFound) {
  EXPECT_EQ(Locate(XPlaneVersion::V11, DsfLookup::Path),
            X() + "/Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089");
}

TEST_F(LocateDsfTest, Version10FallsBackToTheStandardPathWhenNothingIsFound) {
  EXPECT_EQ(Locate(XPlaneVersion::V10, DsfLookup::Path),
            X() + "/Global Scenery/X-Plane 10 Global Scenery/Earth nav data/+30-090/+33-089");
}

TEST_F(LocateDsfTest, Version10FindsTheTileInEachFolderOfItsSearchList) {
  const std::vector<std::string> folders = {
      "Global Scenery",
      "Global Scenery/+30-090",
      "Global Scenery/Bug Fixes/Earth nav data/+30-090",
      "Global Scenery/Extra Islands/Earth nav data/+30-090",
      "Global Scenery/Recuts 1030/Earth nav data/+30-090",
  };
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const fs::path file = dir_.path() / "xp" / folder / "+33-089.dsf";
    WriteFile(file, "x");
    EXPECT_EQ(Locate(XPlaneVersion::V10, DsfLookup::Path), X() + "/" + folder + "/+33-089");
    fs::remove(file);
  }
}

TEST_F(LocateDsfTest, Version10TakesTheFirstHitInSearchOrder) {
  // Placed from the end of the list to its start; each new file must win over the later ones.
  const std::vector<std::string> folders = {
      "Global Scenery/Recuts 1030/Earth nav data/+30-090",
      "Global Scenery/Extra Islands/Earth nav data/+30-090",
      "Global Scenery/Bug Fixes/Earth nav data/+30-090",
      "Global Scenery/+30-090",
      "Global Scenery",
  };
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    Place(folder + "/+33-089.dsf");
    EXPECT_EQ(Locate(XPlaneVersion::V10, DsfLookup::Path), X() + "/" + folder + "/+33-089");
  }
}

TEST_F(LocateDsfTest, Version11SearchesOnlyTheSceneryRootAndItsTenDegreeFolder) {
  Place("Global Scenery/Bug Fixes/Earth nav data/+30-090/+33-089.dsf");
  Place("Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf");
  const std::string standard =
      X() + "/Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089";
  EXPECT_EQ(Locate(XPlaneVersion::V11, DsfLookup::Path), standard);

  Place("Global Scenery/+30-090/+33-089.dsf");
  EXPECT_EQ(Locate(XPlaneVersion::V11, DsfLookup::Path), X() + "/Global Scenery/+30-090/+33-089");
  Place("Global Scenery/+33-089.dsf");
  EXPECT_EQ(Locate(XPlaneVersion::V11, DsfLookup::Path), X() + "/Global Scenery/+33-089");
}

TEST_F(LocateDsfTest, Version12LooksInItsOwnGlobalSceneryAsVersion11Does) {
  Place("Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf");
  EXPECT_EQ(Locate(XPlaneVersion::V12, DsfLookup::Path),
            X() + "/Global Scenery/X-Plane 12 Global Scenery/Earth nav data/+30-090/+33-089");
  Place("Global Scenery/+30-090/+33-089.dsf");
  EXPECT_EQ(Locate(XPlaneVersion::V12, DsfLookup::Path), X() + "/Global Scenery/+30-090/+33-089");
  WriteFile(dir_.path() / "+33-089.dsf", "x");
  EXPECT_EQ(Locate(XPlaneVersion::V12, DsfLookup::Path), "+33-089");
  EXPECT_EQ(Locate(XPlaneVersion::V12, DsfLookup::Overlay), "+33-089");
}

// X-Plane lists its Demo Areas pack above the global scenery folder, so a tile there is taken
// first, also when the global scenery holds it too; another version's Demo Areas are not looked in.
TEST_F(LocateDsfTest, TheDemoAreasPackIsSearchedBeforeTheGlobalScenery) {
  for (const XPlaneVersion version : {XPlaneVersion::V10, XPlaneVersion::V11, XPlaneVersion::V12}) {
    const std::string number = version == XPlaneVersion::V10   ? "10"
                               : version == XPlaneVersion::V11 ? "11"
                                                               : "12";
    SCOPED_TRACE(number);
    const std::string global = "Global Scenery/X-Plane " + number + " Global Scenery";
    const std::string demo = "Global Scenery/X-Plane " + number + " Demo Areas";
    const std::string other =
        "Global Scenery/X-Plane " + std::string(number == "12" ? "11" : "12") + " Demo Areas";
    Place(other + "/Earth nav data/+30-090/+33-089.dsf");
    EXPECT_EQ(Locate(version, DsfLookup::Path),
              X() + "/" + global + "/Earth nav data/+30-090/+33-089");
    Place(demo + "/Earth nav data/+30-090/+33-089.dsf");
    EXPECT_EQ(Locate(version, DsfLookup::Path),
              X() + "/" + demo + "/Earth nav data/+30-090/+33-089");
    Place(global + "/Earth nav data/+30-090/+33-089.dsf");
    EXPECT_EQ(Locate(version, DsfLookup::Path),
              X() + "/" + demo + "/Earth nav data/+30-090/+33-089");
    EXPECT_EQ(DemoAreasSource(Locate(version, DsfLookup::Path) + ".dsf", version), demo);
    fs::remove_all(dir_.path() / "xp" / "Global Scenery");
  }
  Place("Global Scenery/X-Plane 11 Demo Areas/Earth nav data/+30-090/+33-089.dsf");
  EXPECT_EQ(Locate(XPlaneVersion::V8, DsfLookup::Path),
            X() + "/Resources/default scenery/DSF 820 Earth/Earth nav data/+30-090/+33-089");
  EXPECT_EQ(DemoAreasSource(X() + "/Global Scenery/X-Plane 11 Demo Areas/Earth nav data/+30-090/"
                                  "+33-089.dsf",
                            XPlaneVersion::V12),
            "");
}

TEST_F(LocateDsfTest, AFileInTheWorkingFolderWinsWithARelativePath) {
  Place("Global Scenery/+33-089.dsf");
  WriteFile(dir_.path() / "+33-089.dsf", "x");
  EXPECT_EQ(Locate(XPlaneVersion::V11, DsfLookup::Path), "+33-089");
  EXPECT_EQ(Locate(XPlaneVersion::V10, DsfLookup::Path), "+33-089");
  // Versions 8 and 9 do not search.
  EXPECT_EQ(Locate(XPlaneVersion::V8, DsfLookup::Path),
            X() + "/Resources/default scenery/DSF 820 Earth/Earth nav data/+30-090/+33-089");
}

TEST_F(LocateDsfTest, AFolderWithTheTilesNameIsNoHit) {
  fs::create_directories(dir_.path() / "+33-089.dsf");
  fs::create_directories(dir_.path() / "xp" / "Global Scenery" / "+33-089.dsf");
  EXPECT_EQ(Locate(XPlaneVersion::V11, DsfLookup::Path),
            X() + "/Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089");
}

TEST_F(LocateDsfTest, Version9UsesGlobalSceneryRootsWhenThatFolderExists) {
  fs::create_directory(dir_.path() / "xp" / "Global Scenery");
  EXPECT_EQ(Locate(XPlaneVersion::V9, DsfLookup::Path),
            X() + "/Global Scenery/-global terrain-/Earth nav data/+30-090/+33-089");
  EXPECT_EQ(Locate(XPlaneVersion::V9, DsfLookup::Overlay),
            X() + "/Global Scenery/-global overlays-/Earth nav data/+30-090/+33-089");
}

TEST_F(LocateDsfTest, Version9UsesCustomSceneryRootsOtherwise) {
  // A file of that name is not the folder.
  WriteFile(dir_.path() / "xp" / "Global Scenery", "x");
  EXPECT_EQ(Locate(XPlaneVersion::V9, DsfLookup::Path),
            X() + "/Custom Scenery/-global terrain-/Earth nav data/+30-090/+33-089");
  EXPECT_EQ(Locate(XPlaneVersion::V9, DsfLookup::Overlay),
            X() + "/Custom Scenery/-global overlays-/Earth nav data/+30-090/+33-089");
}

TEST_F(LocateDsfTest, Version8UsesTheDsf820Root) {
  EXPECT_EQ(Locate(XPlaneVersion::V8, DsfLookup::Path),
            X() + "/Resources/default scenery/DSF 820 Earth/Earth nav data/+30-090/+33-089");
}

TEST_F(LocateDsfTest, OverlayGivesTheBareTileNameOutsideVersion9) {
  for (XPlaneVersion version :
       {XPlaneVersion::V8, XPlaneVersion::V10, XPlaneVersion::V11, XPlaneVersion::V12}) {
    EXPECT_EQ(Locate(version, DsfLookup::Overlay), "+33-089");
  }
}

TEST_F(LocateDsfTest, NewBlockLooksInTheScenerysOwnFolder) {
  EXPECT_EQ(Locate(XPlaneVersion::V9, DsfLookup::NewBlock),
            X() + "/Custom Scenery/KSTF/Earth nav data/+30-090/+33-089");
  EXPECT_EQ(Locate(XPlaneVersion::V8, DsfLookup::NewBlock),
            X() + "/Custom Scenery/KSTF/Earth nav data/+30-090/+33-089");
  Place("Custom Scenery/KSTF/Earth nav data/+30-090/+33-089.dsf");
  for (XPlaneVersion version : {XPlaneVersion::V10, XPlaneVersion::V11, XPlaneVersion::V12}) {
    EXPECT_EQ(Locate(version, DsfLookup::NewBlock),
              X() + "/Custom Scenery/KSTF/Earth nav data/+30-090/+33-089");
  }
}

TEST_F(LocateDsfTest, BackslashesInThePathsBecomeSlashes) {
  const std::string windowsStyleX = dir_.str() + "\\xp";
  Place("Global Scenery/+30-090/+33-089.dsf");
  EXPECT_EQ(LocateDsf(windowsStyleX, XPlaneVersion::V11, "KSTF", -89, 33, DsfLookup::Path),
            X() + "/Global Scenery/+30-090/+33-089");
  EXPECT_EQ(
      LocateDsf(windowsStyleX, XPlaneVersion::V9, "Photo\\KSTF", -89, 33, DsfLookup::NewBlock),
      X() + "/Custom Scenery/Photo/KSTF/Earth nav data/+30-090/+33-089");
}

// BuildTileList over a Run whose area is set directly.
class BuildTileListTest : public LocateDsfTest {
 protected:
  BuildTileListTest() {
    job_.Scenery = "KSTF";
    job_.Version = XPlaneVersion::V11;
    paths_.XPlanePath = X();
  }

  // Each call starts a fresh run and a fresh log.
  veltrana::Run& Build(double west, double east, double south, double north) {
    report_.lines.clear();
    run_ = std::make_unique<veltrana::Run>(job_, paths_, RunFlags{}, cancel_, report_);
    run_->grid.AreaWest = west;
    run_->grid.AreaEast = east;
    run_->grid.AreaSouth = south;
    run_->grid.AreaNorth = north;
    BuildTileList(*run_);
    return *run_;
  }
  std::string Standard(const std::string& folder, const std::string& file) const {
    return X() + "/Global Scenery/X-Plane 11 Global Scenery/Earth nav data/" + folder + "/" + file +
           ".dsf";
  }

  SceneryJob job_;
  ToolPaths paths_;
  std::atomic<bool> cancel_{false};
  RecordingReporter report_;
  std::unique_ptr<veltrana::Run> run_;
};

TEST_F(BuildTileListTest, ListsTilesRowsSouthToNorthAndLogsEachOne) {
  const veltrana::Run& run = Build(-89.5, -88.5, -0.5, 0.5);
  ASSERT_EQ(run.tiles.size(), 4u);
  struct Expected {
    int west, south;
    std::string file, folder;
  };
  const std::vector<Expected> expected = {
      {-90, -1, "-01-090", "-10-090"},
      {-89, -1, "-01-089", "-10-090"},
      {-90, 0, "+00-090", "+00-090"},
      {-89, 0, "+00-089", "+00-090"},
  };
  for (std::size_t t = 0; t < expected.size(); ++t) {
    SCOPED_TRACE(t);
    const DsfTile& tile = run.tiles[t];
    EXPECT_EQ(tile.TileWest, expected[t].west);
    EXPECT_EQ(tile.TileEast, expected[t].west + 1);
    EXPECT_EQ(tile.TileSouth, expected[t].south);
    EXPECT_EQ(tile.TileNorth, expected[t].south + 1);
    EXPECT_EQ(tile.TileFileName, expected[t].file);
    EXPECT_EQ(tile.TileFolderName, expected[t].folder);
    EXPECT_EQ(tile.DsfPath, Standard(expected[t].folder, expected[t].file));
    EXPECT_EQ(tile.OverlayDsfPath, expected[t].file + ".dsf");
  }
  const std::vector<Line> lines = {
      {"Getting the DSF file list", true},
      {"Number of DSF files to process = 4", false},
      {"DSF 1 = " + Standard("-10-090", "-01-090"), false},
      {"DSF 2 = " + Standard("-10-090", "-01-089"), false},
      {"DSF 3 = " + Standard("+00-090", "+00-090"), false},
      {"DSF 4 = " + Standard("+00-090", "+00-089"), false},
      {"Got the DSF file list", false},
      {kMissingMessage, true},
      // Each missing tile is named with the place it was looked for last.
      {"  DSF 1 (-01-090) was not found at " + Standard("-10-090", "-01-090"), false},
      {"  DSF 2 (-01-089) was not found at " + Standard("-10-090", "-01-089"), false},
      {"  DSF 3 (+00-090) was not found at " + Standard("+00-090", "+00-090"), false},
      {"  DSF 4 (+00-089) was not found at " + Standard("+00-090", "+00-089"), false},
  };
  EXPECT_EQ(report_.lines, lines);
  EXPECT_FALSE(run.DsfFilesFound);
}

TEST_F(BuildTileListTest, TupeloAreaLiesInOneTile) {
  Place("Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf");
  const veltrana::Run& run = Build(-88.643745, -88.423985, 33.612474, 33.878534);
  ASSERT_EQ(run.tiles.size(), 1u);
  EXPECT_EQ(run.tiles[0].TileWest, -89);
  EXPECT_EQ(run.tiles[0].TileEast, -88);
  EXPECT_EQ(run.tiles[0].TileSouth, 33);
  EXPECT_EQ(run.tiles[0].TileNorth, 34);
  EXPECT_EQ(run.tiles[0].TileFileName, "+33-089");
  EXPECT_EQ(run.tiles[0].TileFolderName, "+30-090");
  const std::vector<Line> lines = {
      {"Getting the DSF file list", true},
      {"Number of DSF files to process = 1", false},
      {"DSF 1 = " + Standard("+30-090", "+33-089"), false},
      {"Got the DSF file list", false},
  };
  EXPECT_EQ(report_.lines, lines);
  EXPECT_TRUE(run.DsfFilesFound);
}

TEST_F(BuildTileListTest, AnEasternEdgeOnAWholeDegreeAddsATileOnlyWhenTheWestIsFractional) {
  const veltrana::Run& whole = Build(-89.0, -88.0, 33.2, 33.4);
  ASSERT_EQ(whole.tiles.size(), 1u);
  EXPECT_EQ(whole.tiles[0].TileWest, -89);

  const veltrana::Run& fractional = Build(-89.5, -88.0, 33.2, 33.4);
  ASSERT_EQ(fractional.tiles.size(), 3u);
  EXPECT_EQ(fractional.tiles[0].TileWest, -90);
  EXPECT_EQ(fractional.tiles[1].TileWest, -89);
  EXPECT_EQ(fractional.tiles[2].TileWest, -88);
  EXPECT_EQ(fractional.tiles[2].TileFileName, "+33-088");
}

TEST_F(BuildTileListTest, ReportsFoundOnlyWhenEveryTileExists) {
  Place("Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-090.dsf");
  const veltrana::Run& oneMissing = Build(-89.5, -88.5, 33.2, 33.4);
  EXPECT_FALSE(oneMissing.DsfFilesFound);
  ASSERT_GE(report_.lines.size(), 2u);
  EXPECT_EQ(report_.lines[report_.lines.size() - 2], (Line{kMissingMessage, true}));
  EXPECT_EQ(report_.lines.back(),
            (Line{"  DSF 2 (+33-089) was not found at " + Standard("+30-090", "+33-089"), false}));

  Place("Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf");
  const veltrana::Run& allThere = Build(-89.5, -88.5, 33.2, 33.4);
  EXPECT_TRUE(allThere.DsfFilesFound);
  EXPECT_EQ(report_.lines.back(), (Line{"Got the DSF file list", false}));
}

TEST_F(BuildTileListTest, DrapedPolygonsGoOnWithoutTheSourceFiles) {
  job_.Method = PlacementMethod::DrapedPoly;
  const veltrana::Run& run = Build(-89.5, -88.5, 33.2, 33.4);
  EXPECT_TRUE(run.DsfFilesFound);
  // The message comes after the list, and the missing tiles after the message.
  const std::vector<Line> tail = {
      {"Got the DSF file list", false},
      {kMethod2Message, true},
      {"  DSF 1 (+33-090) was not found at " + Standard("+30-090", "+33-090"), false},
      {"  DSF 2 (+33-089) was not found at " + Standard("+30-090", "+33-089"), false}};
  ASSERT_GE(report_.lines.size(), tail.size());
  EXPECT_EQ(
      std::vector<Line>(report_.lines.end() - static_cast<long>(tail.size()), report_.lines.end()),
      tail);
}

TEST_F(BuildTileListTest, DrapedPolygonsWithAllFilesPresentLogNoMessage) {
  job_.Method = PlacementMethod::DrapedPoly;
  Place("Global Scenery/+33-089.dsf");
  const veltrana::Run& run = Build(-88.6, -88.4, 33.2, 33.4);
  EXPECT_TRUE(run.DsfFilesFound);
  EXPECT_EQ(report_.lines.back(), (Line{"Got the DSF file list", false}));
}

TEST_F(BuildTileListTest, OverlayPathsDependOnTheVersion) {
  job_.Version = XPlaneVersion::V8;
  EXPECT_EQ(Build(-88.6, -88.4, 33.2, 33.4).tiles[0].OverlayDsfPath, "");
  job_.Version = XPlaneVersion::V9;
  EXPECT_EQ(Build(-88.6, -88.4, 33.2, 33.4).tiles[0].OverlayDsfPath,
            X() + "/Custom Scenery/-global overlays-/Earth nav data/+30-090/+33-089.dsf");
  for (XPlaneVersion version : {XPlaneVersion::V10, XPlaneVersion::V11, XPlaneVersion::V12}) {
    job_.Version = version;
    EXPECT_EQ(Build(-88.6, -88.4, 33.2, 33.4).tiles[0].OverlayDsfPath, "+33-089.dsf");
  }
}

TEST_F(BuildTileListTest, NewBlockTakesAnEarlierOutputWhenItExists) {
  Place("Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf");
  const std::string earlier = X() + "/Custom Scenery/KSTF/Earth nav data/+30-090/+33-089.dsf";
  const std::string installed = Standard("+30-090", "+33-089");

  job_.NewBlock = true;
  EXPECT_EQ(Build(-88.6, -88.4, 33.2, 33.4).tiles[0].DsfPath, installed);

  Place("Custom Scenery/KSTF/Earth nav data/+30-090/+33-089.dsf");
  EXPECT_EQ(Build(-88.6, -88.4, 33.2, 33.4).tiles[0].DsfPath, earlier);
  EXPECT_EQ(report_.lines[2], (Line{"DSF 1 = " + earlier, false}));

  job_.NewBlock = false;
  EXPECT_EQ(Build(-88.6, -88.4, 33.2, 33.4).tiles[0].DsfPath, installed);
}

TEST_F(BuildTileListTest, NewBlockForVersion9UsesTheScenerysFolderToo) {
  job_.Version = XPlaneVersion::V9;
  job_.NewBlock = true;
  Place("Custom Scenery/KSTF/Earth nav data/+30-090/+33-089.dsf");
  const veltrana::Run& run = Build(-88.6, -88.4, 33.2, 33.4);
  EXPECT_EQ(run.tiles[0].DsfPath, X() + "/Custom Scenery/KSTF/Earth nav data/+30-090/+33-089.dsf");
  EXPECT_TRUE(run.DsfFilesFound);
}

TEST_F(BuildTileListTest, ASourceInTheDemoAreasIsNamedInTheLog) {
  job_.Version = XPlaneVersion::V12;
  Place("Global Scenery/X-Plane 12 Demo Areas/Earth nav data/+40-130/+47-123.dsf");
  const veltrana::Run& run = Build(-122.4, -122.2, 47.4, 47.6);
  const std::string path =
      X() + "/Global Scenery/X-Plane 12 Demo Areas/Earth nav data/+40-130/+47-123.dsf";
  EXPECT_EQ(run.tiles[0].DsfPath, path);
  EXPECT_EQ(report_.lines[2], (Line{"DSF 1 = " + path, false}));
  EXPECT_EQ(report_.lines[3],
            (Line{"DSF 1 is taken from Global Scenery/X-Plane 12 Demo Areas, which X-Plane loads "
                  "before its global scenery",
                  false}));
  EXPECT_TRUE(run.DsfFilesFound);
}

TEST_F(BuildTileListTest, AWorkingFolderSourceIsLoggedWithItsRelativePath) {
  WriteFile(dir_.path() / "+33-089.dsf", "x");
  const veltrana::Run& run = Build(-88.6, -88.4, 33.2, 33.4);
  EXPECT_EQ(run.tiles[0].DsfPath, "+33-089.dsf");
  EXPECT_EQ(report_.lines[2], (Line{"DSF 1 = +33-089.dsf", false}));
  EXPECT_TRUE(run.DsfFilesFound);
}

}  // namespace
}  // namespace veltrana
