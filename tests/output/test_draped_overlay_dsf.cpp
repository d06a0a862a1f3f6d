/*
 * Checks the draped overlay DSFs from the geometry up to a full run. CutImageToTile is tested
 * alone first, then WriteDrapedOverlayDsf with a hand-made grid and definition list in
 * OverlayFixture, and last GenerateXPlane over two tiles in DrapedTwoTiles. The overlays are
 * checked as the text handed to the converter and as text read back from the finished DSF. A rule
 * that runs through the tests is that a tile defines just the images it places and numbers them
 * from 0, whatever their place in the job's list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/geo_math.h"
#include "base/number_text.h"
#include "dsf/tool_commands.h"
#include "output/draped_overlay_dsf.h"
#include "planning/generate.h"
#include "platform/file_ops.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::CrLfLines;
using testing::ReadFile;
using testing::RunFixture;
using testing::TempDir;
using testing::WriteFile;

// Leaves room for rounding and little else: doubles near 41 are about 7e-15 apart, and dividing by
// an image side of 0.01 turns that into about 7e-13.
constexpr double kTolerance = 1e-12;

// The assertion leaves this helper before an empty piece is read, but the calling test carries on
// with its next check. In a piece, s runs from west to east and t from south to north, both as
// fractions of the uncut image.
void ExpectPiece(const std::optional<DrapedPiece>& piece, const DrapedPiece& expected) {
  ASSERT_TRUE(piece.has_value());
  EXPECT_NEAR(piece->bounds.west, expected.bounds.west, kTolerance);
  EXPECT_NEAR(piece->bounds.east, expected.bounds.east, kTolerance);
  EXPECT_NEAR(piece->bounds.south, expected.bounds.south, kTolerance);
  EXPECT_NEAR(piece->bounds.north, expected.bounds.north, kTolerance);
  EXPECT_NEAR(piece->s0, expected.s0, kTolerance);
  EXPECT_NEAR(piece->s1, expected.s1, kTolerance);
  EXPECT_NEAR(piece->t0, expected.t0, kTolerance);
  EXPECT_NEAR(piece->t1, expected.t1, kTolerance);
}

// Width and height are those of the south-western image, not of the whole grid, which grows from
// there to the east and north by the given columns and rows.
ImageGrid Grid(double west, double south, double width, double height, int columns, int rows,
               LatitudeSpacing spacing = LatitudeSpacing::Linear) {
  return ComputeImageGrid(CoordinatesBasis::SouthWesternImage, spacing, west, west + width, south,
                          south + height, columns, rows);
}

TEST(CutImageToTile, KeepsTextureCoordinatesOfTheImageAcrossTileEdges) {
  const Rect tile{10, 11, 40, 41};
  const Rect eastTile{11, 12, 40, 41};
  // An image inside the tile is placed whole.
  ExpectPiece(CutImageToTile(Grid(10.5, 40.5, 0.01, 0.01, 1, 1), 0, 0, tile),
              {{10.5, 10.51, 40.5, 40.51}, 0, 1, 0, 1});
  // 0.004° beyond the east edge: the tile keeps 60 % of it, its neighbour the rest.
  const ImageGrid across = Grid(10.994, 40.5, 0.01, 0.01, 1, 1);
  // The image runs from 10.994 to 11.004, so the edge at 11 falls at 0.006 / 0.01 = 0.6 of its
  // width. One tile ends at s = 0.6 and the other starts there, which lets the texture continue
  // across the edge without a jump.
  ExpectPiece(CutImageToTile(across, 0, 0, tile), {{10.994, 11, 40.5, 40.51}, 0, 0.6, 0, 1});
  ExpectPiece(CutImageToTile(across, 0, 0, eastTile), {{11, 11.004, 40.5, 40.51}, 0.6, 1, 0, 1});
  // Across the south-west corner: both the west and the south side are cut.
  ExpectPiece(CutImageToTile(Grid(9.998, 39.995, 0.01, 0.01, 1, 1), 0, 0, tile),
              {{10, 10.008, 40, 40.005}, 0.2, 1, 0.5, 1});
}

// The test is on the image's corners, not on overlap. An image that covers the tile completely has
// its corners outside and gets no piece, and neither does one whose corners lie exactly on the
// tile's edges, even though its area is inside.
TEST(CutImageToTile, ImagesWithoutACornerStrictlyInsideGetNoPiece) {
  const Rect tile{10, 11, 40, 41};
  struct Case {
    const char* name;
    ImageGrid grid;
  };
  const Case cases[] = {
      {"as large as the tile", Grid(10, 40, 1, 1, 1, 1)},
      {"outside, touching the east edge", Grid(11, 40.5, 0.01, 0.01, 1, 1)},
      {"corners on the tile's edges", Grid(10.5, 40, 0.01, 1, 1, 1)},
      {"larger than the tile", Grid(9.5, 39.5, 2, 2, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(CutImageToTile(c.grid, 0, 0, tile).has_value());
  }
}

// The image reaches from 40.9 to 41.1 and is cut at 41, half way in degrees. Mercator units grow
// towards the pole, so the lower half takes slightly less than half of the texture: t1 is about
// 0.4996. A cut made in degrees would give 0.5 and miss by far more than kTolerance.
TEST(CutImageToTile, MercatorRowsAreCutInMercatorUnits) {
  const Rect tile{10, 11, 40, 41};
  const ImageGrid grid = Grid(10.5, 40.9, 0.2, 0.2, 1, 1, LatitudeSpacing::Mercator);
  auto merc = [](double lat) { return MercatorY(Rad(lat)); };
  const double t1 = (merc(41) - merc(40.9)) / (merc(41.1) - merc(40.9));
  ExpectPiece(CutImageToTile(grid, 0, 0, tile), {{10.5, 10.7, 40.9, 41}, 0, 1, 0, t1});
}

// A run of scenery "Demo" on the tile +40+010 whose 3 × 2 images of 0.4° × 0.3° start at
// (10.5, 40.5): the middle column crosses the tile's east edge, the upper row its north edge, and
// the eastern column lies outside.
struct OverlayFixture : RunFixture {
  OverlayFixture(const TempDir& dir, RunFlags flags = {},
                 std::string dsfTool = VELTRANA_STANDIN_DSFTOOL)
      : RunFixture({}, Job(), flags, ToolPaths{dir.str(), std::move(dsfTool), ""}) {
    fs::create_directories(dir.path() / "Custom Scenery");
    run.grid = Grid(10.5, 40.5, 0.4, 0.3, 3, 2);
    run.tiles[0] = DsfTile{10, 11, 40, 41, "", "+40+010", "+40+010", ""};
    // Row by row from the south, west to east within a row, so with 3 columns the image in column
    // c and row r, both counted from 1, is entry (r - 1) * 3 + c - 1. The list has to match the
    // grid's 3 × 2 images, including the two that the tile leaves out.
    run.ImageDefLines = {"POLYGON_DEF polygons/Demo_1_1.pol", "POLYGON_DEF polygons/Demo_2_1.pol",
                         "POLYGON_DEF polygons/Demo_3_1.pol", "POLYGON_DEF polygons/Demo_1_2.pol",
                         "POLYGON_DEF polygons/Demo_2_2.pol", "POLYGON_DEF polygons/Demo_3_2.pol"};
    // The common stem of the DSF and of its intermediate text; tests append ".dsf" or
    // ".newdsf.txt".
    base = JoinPath({dir.str(), "Custom Scenery/Demo/Earth nav data/+40+010/+40+010"});
  }
  static SceneryJob Job() {
    SceneryJob job;
    job.Scenery = "Demo";
    return job;
  }
  std::string base;
};

// Runs in both modes because the outcome must be the same: debug output does not keep the
// intermediate text.
TEST(WriteDrapedOverlayDsf, WritesTheTileTextConvertsItAndDeletesTheText) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug mode" : "normal mode");
    TempDir dir;
    RunFlags flags;
    flags.DebugOutputMode = debug;
    // The converter keeps a copy of the text it is given, which the writer deletes afterwards.
    const fs::path back = dir.path() / "back.txt";
    const fs::path converter = dir.path() / "converter";
    WriteFile(converter, "#!/bin/sh\ncp \"$2\" \"" + back.string() + "\"\nexec \"" +
                             VELTRANA_STANDIN_DSFTOOL + "\" \"$@\"\n");
    // Without the execute permission the script could not be started as a converter.
    fs::permissions(converter, fs::perms::owner_all);
    OverlayFixture f(dir, flags, converter.string());
    WriteDrapedOverlayDsf(f.run);

    EXPECT_FALSE(fs::exists(f.base + ".newdsf.txt"));
    EXPECT_TRUE(fs::exists(f.base + ".dsf"));
    EXPECT_TRUE(f.run.TileFailures.empty());
    auto point = [](const char* text) { return std::string("POLYGON_POINT ") + text; };
    // Four of the six definitions remain, and the polygon numbers follow this shorter list:
    // Demo_1_2 is entry 3 of the job but polygon 2 here. The middle column starts at 10.9 and is
    // cut at 11, so s ends at 0.1 / 0.4 = 0.25. The upper row starts at 40.8 and is cut at 41, so
    // t ends at 0.2 / 0.3 = 0.666666667. Points run counterclockwise from the south-western corner
    // as longitude, latitude, s, t.
    EXPECT_EQ(CrLfLines(ReadFile(back)),
              (std::vector<std::string>{"I",
                                        "800",
                                        "DSF2TEXT",
                                        "",
                                        "#" + f.base + ".newdsf.txt",
                                        "",
                                        "PROPERTY sim/overlay 1",
                                        "PROPERTY sim/west 10",
                                        "PROPERTY sim/east 11",
                                        "PROPERTY sim/north 41",
                                        "PROPERTY sim/south 40",
                                        "PROPERTY sim/planet earth",
                                        "PROPERTY sim/creation_agent Veltrana",
                                        "PROPERTY laminar/internal_revision 0",
                                        "POLYGON_DEF polygons/Demo_1_1.pol",
                                        "POLYGON_DEF polygons/Demo_2_1.pol",
                                        "POLYGON_DEF polygons/Demo_1_2.pol",
                                        "POLYGON_DEF polygons/Demo_2_2.pol",
                                        "",
                                        "BEGIN_POLYGON 0 65535 4",
                                        "BEGIN_WINDING",
                                        point("10.500000000 40.500000000 0.000000000 0.000000000"),
                                        point("10.900000000 40.500000000 1.000000000 0.000000000"),
                                        point("10.900000000 40.800000000 1.000000000 1.000000000"),
                                        point("10.500000000 40.800000000 0.000000000 1.000000000"),
                                        "END_WINDING",
                                        "END_POLYGON",
                                        "",
                                        "BEGIN_POLYGON 1 65535 4",
                                        "BEGIN_WINDING",
                                        point("10.900000000 40.500000000 0.000000000 0.000000000"),
                                        point("11.000000000 40.500000000 0.250000000 0.000000000"),
                                        point("11.000000000 40.800000000 0.250000000 1.000000000"),
                                        point("10.900000000 40.800000000 0.000000000 1.000000000"),
                                        "END_WINDING",
                                        "END_POLYGON",
                                        "",
                                        "BEGIN_POLYGON 2 65535 4",
                                        "BEGIN_WINDING",
                                        point("10.500000000 40.800000000 0.000000000 0.000000000"),
                                        point("10.900000000 40.800000000 1.000000000 0.000000000"),
                                        point("10.900000000 41.000000000 1.000000000 0.666666667"),
                                        point("10.500000000 41.000000000 0.000000000 0.666666667"),
                                        "END_WINDING",
                                        "END_POLYGON",
                                        "",
                                        "BEGIN_POLYGON 3 65535 4",
                                        "BEGIN_WINDING",
                                        point("10.900000000 40.800000000 0.000000000 0.000000000"),
                                        point("11.000000000 40.800000000 0.250000000 0.000000000"),
                                        point("11.000000000 41.000000000 0.250000000 0.666666667"),
                                        point("10.900000000 41.000000000 0.000000000 0.666666667"),
                                        "END_WINDING",
                                        "END_POLYGON",
                                        "",
                                        "# Result code: 0"}));
    EXPECT_EQ(f.report.Texts(),
              (std::vector<std::string>{"Writing new overlay DSF 1", "Converting new overlay DSF 1",
                                        "New overlay DSF 1 = " + f.base + ".dsf"}));
  }
}

TEST(WriteDrapedOverlayDsf, AFailedConversionLeavesNoDsfAndNoText) {
  TempDir dir;
  OverlayFixture f(dir, {}, (dir.path() / "no-such-converter").string());
  EXPECT_ANY_THROW(WriteDrapedOverlayDsf(f.run));  // a converter that cannot start is an error
  EXPECT_FALSE(fs::exists(f.base + ".newdsf.txt"));

  // A converter that starts but reports failure is treated differently from one that cannot start:
  // the call returns normally and the failure is recorded for the tile, so a run can go on with
  // other tiles.
  OverlayFixture failing(dir);
  ::setenv("VELTRANA_STANDIN_FAIL", "1", 1);
  WriteDrapedOverlayDsf(failing.run);
  ::unsetenv("VELTRANA_STANDIN_FAIL");
  EXPECT_FALSE(fs::exists(failing.base + ".dsf"));
  EXPECT_FALSE(fs::exists(failing.base + ".newdsf.txt"));
  const std::string failure =
      "DSF 1 (+40+010): its overlay DSF was not written: the converter exited with status 3";
  // The report shows the same text as TileFailures, indented by two spaces.
  EXPECT_EQ(failing.report.Texts().back(), "  " + failure);
  EXPECT_EQ(failing.run.TileFailures, std::vector<std::string>{failure});
}

#ifdef VELTRANA_DSFTOOL
// The project's own converter reads the overlay back: same definitions, same polygons.
TEST(WriteDrapedOverlayDsf, ReadsBackWithTheProjectsConverter) {
  // The macro gives just the path of the converter; the program itself may not have been built,
  // and then the test is skipped, not failed.
  if (!fs::exists(VELTRANA_DSFTOOL)) GTEST_SKIP() << "the project's DSF converter is not built";
  TempDir dir;
  OverlayFixture f(dir, {}, VELTRANA_DSFTOOL);
  WriteDrapedOverlayDsf(f.run);
  ASSERT_TRUE(fs::exists(f.base + ".dsf"));
  const std::string text = (dir.path() / "back.txt").string();
  ToolProcess tools;
  ASSERT_EQ(RunTool(tools, DsfToTextCommand(VELTRANA_DSFTOOL, f.base + ".dsf", text)), 0);
  std::vector<std::string> definitions;
  std::vector<std::vector<double>> points;
  for (const std::string& line : SplitLines(ReadFile(text))) {
    if (line.rfind("POLYGON_DEF ", 0) == 0) definitions.push_back(line);
    if (line.rfind("POLYGON_POINT ", 0) != 0) continue;
    std::vector<double> values;
    // 14 is the length of "POLYGON_POINT " with its space, so parsing starts at the first number.
    std::size_t start = 14;
    while (start < line.size()) {
      // After the last number find returns npos, which min turns into the line's length. Then
      // start becomes one more than that length and the loop ends.
      const std::size_t end = std::min(line.find(' ', start), line.size());
      values.push_back(ParseNumber(line.substr(start, end - start)));
      start = end + 1;
    }
    points.push_back(values);
  }
  // The eastern column lies outside the tile: it is not defined.
  EXPECT_EQ(definitions,
            (std::vector<std::string>{
                "POLYGON_DEF polygons/Demo_1_1.pol", "POLYGON_DEF polygons/Demo_2_1.pol",
                "POLYGON_DEF polygons/Demo_1_2.pol", "POLYGON_DEF polygons/Demo_2_2.pol"}));
  // One row per polygon, in the order of the definitions, with the four corners counterclockwise
  // from the south-west. Neighbouring polygons repeat their shared corners with their own s and t.
  const std::vector<std::vector<double>> expected = {
      {10.5, 40.5, 0, 0}, {10.9, 40.5, 1, 0},  {10.9, 40.8, 1, 1},      {10.5, 40.8, 0, 1},
      {10.9, 40.5, 0, 0}, {11, 40.5, 0.25, 0}, {11, 40.8, 0.25, 1},     {10.9, 40.8, 0, 1},
      {10.5, 40.8, 0, 0}, {10.9, 40.8, 1, 0},  {10.9, 41, 1, 2.0 / 3},  {10.5, 41, 0, 2.0 / 3},
      {10.9, 40.8, 0, 0}, {11, 40.8, 0.25, 0}, {11, 41, 0.25, 2.0 / 3}, {10.9, 41, 0, 2.0 / 3}};
  // Both size checks must stop the test, because the loops index the two lists side by side.
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(points[i].size(), 4u) << "point " << i;
    // The tolerance is wide because a DSF holds rounded coordinates: 2/3, for one, does not come
    // back exactly.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(points[i][k], expected[i][k], 1e-4);
  }
}
#else
// Bears the same name as the test in the other branch, so the test is listed as skipped when no
// converter is configured.
TEST(WriteDrapedOverlayDsf, ReadsBackWithTheProjectsConverter) {
  GTEST_SKIP() << "the project's DSF converter is not built yet";
}
#endif

// A Method 2 job of scenery "Demo" over the tiles +33-089 and +33-088, whose installed DSFs are
// only there to be found, below `dir`.
struct DrapedTwoTiles {
  // The X-Plane folder is "xp" below `dir`, and two objects made with the same `dir` share it.
  // That lets a test look at what an earlier run left behind.
  DrapedTwoTiles(const TempDir& dir, const char* west, const char* east, const char* south,
                 const char* north, int lonImages, int latImages)
      : fixture({}, Job(west, east, south, north, lonImages, latImages), {},
                ToolPaths{(dir.path() / "xp").string(), VELTRANA_STANDIN_DSFTOOL,
                          (dir.path() / "7za").string()}),
        scenery(dir.path() / "xp/Custom Scenery/Demo") {
    for (const char* tile : {"+33-089.dsf", "+33-088.dsf"}) {
      WriteFile(
          dir.path() / "xp/Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090" / tile,
          "XPLNEDSF");
    }
    fs::create_directories(dir.path() / "xp/Custom Scenery");
    WriteFile(dir.path() / "7za", "");
  }
  static SceneryJob Job(const char* west, const char* east, const char* south, const char* north,
                        int lonImages, int latImages) {
    SceneryJob job;
    job.Scenery = "Demo";
    job.Method = PlacementMethod::DrapedPoly;
    // The job holds its numbers as text, the bounds as well as the image counts.
    job.LonImages = std::to_string(lonImages);
    job.LatImages = std::to_string(latImages);
    job.LonWest = west;
    job.LonEast = east;
    job.LatSouth = south;
    job.LatNorth = north;
    return job;
  }
  // The text of the overlay DSF written for a tile, as the project's DSF library reads it back.
  std::string OverlayText(const char* tile) const {
    // Both tiles lie in the same ten-degree folder, since 33 rounds down to 30 and both -89 and
    // -88 round down to -90.
    return testing::DsfFileText(scenery / "Earth nav data/+30-090" / tile);
  }
  RunFixture fixture;
  fs::path scenery;
};

// A Method 2 job over two tiles, each with one image. (Cancel pressed before the run cancels it,
// as for Method 1: nothing is written.)
TEST(GenerateXPlane, DrapedPolygonRunWritesThePolygonFilesOnceAndAnOverlayPerTile) {
  TempDir dir;
  testing::ScopedWorkingFolder cwd(dir.path());
  {
    // Has its own block, so this run's fixture is gone before the second run starts in the same
    // folder.
    DrapedTwoTiles cancelled(dir, "-88.2", "-87.8", "33.4", "33.6", 2, 1);
    cancelled.fixture.cancel = true;
    ASSERT_EQ(GenerateXPlane(cancelled.fixture.run), RunOutcome::Cancelled);
    EXPECT_FALSE(fs::exists(cancelled.scenery / "polygons"));
  }
  // Two columns over 0.4° give images 0.2° wide that meet at -88, exactly on the tiles' common
  // edge. So Demo_1_1 belongs to the western tile alone and Demo_2_1 to the eastern one.
  DrapedTwoTiles job(dir, "-88.2", "-87.8", "33.4", "33.6", 2, 1);
  RunFixture& f = job.fixture;
  ASSERT_EQ(GenerateXPlane(f.run), RunOutcome::Done);

  EXPECT_TRUE(fs::exists(job.scenery / "polygons/Demo_1_1.pol"));
  EXPECT_TRUE(fs::exists(job.scenery / "polygons/Demo_2_1.pol"));
  // Each tile defines its own image only, as polygon definition 0.
  const std::string west = job.OverlayText("+33-089.dsf");
  const std::string east = job.OverlayText("+33-088.dsf");
  // A definition that must be there is searched with its line end, to match the full name; one
  // that must be missing is searched without it, which rules out longer names too.
  EXPECT_NE(west.find("POLYGON_DEF polygons/Demo_1_1.pol\n"), std::string::npos);
  EXPECT_EQ(west.find("POLYGON_DEF polygons/Demo_2_1.pol"), std::string::npos);
  EXPECT_NE(west.find("BEGIN_POLYGON 0 65535 4"), std::string::npos);
  EXPECT_EQ(west.find("BEGIN_POLYGON 1 "), std::string::npos);
  EXPECT_NE(east.find("POLYGON_DEF polygons/Demo_2_1.pol\n"), std::string::npos);
  EXPECT_EQ(east.find("POLYGON_DEF polygons/Demo_1_1.pol"), std::string::npos);
  EXPECT_NE(east.find("BEGIN_POLYGON 0 65535 4"), std::string::npos);
  EXPECT_EQ(east.find("BEGIN_POLYGON 1 "), std::string::npos);
  // The job's definition list is filled during the run and must be empty again once the overlays
  // are written.
  EXPECT_TRUE(f.run.ImageDefLines.empty());

  const auto texts = f.report.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Writing POL files"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Writing new overlay DSF 2"), 1);
  // The closing line is the last but one, before the separator. Only its start is compared because
  // the seconds vary.
  EXPECT_EQ(texts.end()[-2].rfind("Done in 0h:0m:", 0), 0u);
  EXPECT_EQ(texts.back(), kSeparatorLine);
}

// 8 × 2 images of 0.125° × 0.25° over the tiles' common edge at -88, once with a column of images
// across it and once with the edge between two columns. Each tile's overlay, read back with the
// project's DSF library, defines exactly the images it places, in job order, and each polygon
// uses the definition of the image it lies in.
TEST(GenerateXPlane, EachDrapedOverlayDefinesOnlyTheImagesItPlaces) {
  for (const testing::TwoTileGrid& c : testing::kTwoTileGrids) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::ScopedWorkingFolder cwd(dir.path());
    DrapedTwoTiles job(dir, c.west, c.east, "33.25", "33.75", 8, 2);
    ASSERT_EQ(GenerateXPlane(job.fixture.run), RunOutcome::Done);
    // 0 stands for the western tile and 1 for the eastern. An image that crosses -88 has a piece
    // in both tiles and so appears in both overlays.
    for (int east : {0, 1}) {
      const testing::TileImages t = testing::ImagesOfTile(c, east, "POLYGON_DEF polygons/", ".pol");
      SCOPED_TRACE(t.file);
      const std::vector<std::string>& expected = t.definitions;
      const std::vector<Rect>& bounds = t.bounds;
      const testing::DefinitionUses d = testing::ReadDefinitionUses(
          job.OverlayText(t.file.c_str()), "POLYGON_DEF", "BEGIN_POLYGON", "POLYGON_POINT");
      EXPECT_EQ(d.definitions, expected);
      // Counts the polygons per definition, to be compared with a list of ones after the loop.
      std::vector<int> polygons(expected.size(), 0);
      for (const testing::DefinitionUse& use : d.uses) {
        // These two checks protect the indexing below: a polygon number taken from the job's full
        // list could point past the end of the tile's shorter one.
        ASSERT_GE(use.index, 0);
        ASSERT_LT(use.index, static_cast<int>(expected.size()));
        ++polygons[use.index];
        // The DSF stores positions to about 1e-5°; a neighbouring image is 0.125° away.
        const Rect& b = bounds[use.index];
        ASSERT_EQ(use.points.size(), 4u);
        for (const auto& [x, y] : use.points) {
          EXPECT_TRUE(x > b.west - 1e-4 && x < b.east + 1e-4 && y > b.south - 1e-4 &&
                      y < b.north + 1e-4)
              << expected[use.index] << " has a point at " << x << " " << y;
        }
      }
      // One polygon per definition: none unused, none used twice.
      EXPECT_EQ(polygons, std::vector<int>(expected.size(), 1));
    }
  }
}

}  // namespace
}  // namespace veltrana
