/*
 * Checks the .pol files that WriteDrapedPolygonFiles writes, one per image of the grid, and the
 * definition lines it leaves in the run. PolygonFixture supplies a small grid at the equator and
 * the folder where the files are expected. Whole files are compared as text, so line order and
 * line ends count as well as values.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/errors.h"
#include "base/geo_math.h"
#include "model/image_grid.h"
#include "output/draped_polygons.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunFixture;
using testing::TempDir;

// Nine decimals, as the SCALE line prints its two numbers.
std::string N9(double v) {
  return FormatNumber(v, 10, 9);
}

// A run of scenery "Demo" whose grid has images of 0.01° × 0.01° from (0, 0), below an X-Plane
// folder in `dir`.
struct PolygonFixture : RunFixture {
  // "Custom Scenery" is created here but the folders below it are not, so the writer has to make
  // them. The converter path stays empty because these tests convert nothing.
  PolygonFixture(const TempDir& dir, SceneryJob job, RunFlags flags, int lonImages, int latImages)
      : RunFixture({}, WithName(std::move(job)), flags, ToolPaths{dir.str(), "", ""}) {
    fs::create_directories(dir.path() / "Custom Scenery");
    run.grid = ComputeImageGrid(CoordinatesBasis::SouthWesternImage, LatitudeSpacing::Linear, 0,
                                0.01, 0, 0.01, lonImages, latImages);
    folder = dir.path() / "Custom Scenery/Demo/polygons";
  }
  static SceneryJob WithName(SceneryJob job) {
    job.Scenery = "Demo";
    return job;
  }
  std::string Pol(const std::string& name) const { return ReadFile(folder / name); }
  fs::path folder;
};

// The last line gets its line end too, so a file without a final CR LF does not compare equal.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(WriteDrapedPolygonFiles, WritesOnePolygonFilePerImageAndItsDefinition) {
  TempDir dir;
  SceneryJob job;
  job.ImageType = 0;  // PNG
  PolygonFixture f(dir, job, {}, 2, 1);
  // Shifts the numbers in the names and nothing else: the first column becomes 5, while its image
  // still starts at longitude 0.
  f.run.grid.XImageStart = 5;
  WriteDrapedPolygonFiles(f.run);

  // Lengths are taken at the image's middle latitude, half of 0.01°. Multiplied by 0.01 they give
  // the ground size of the image, about 1113 from west to east, which the LOAD_CENTER line repeats
  // without decimals.
  const DegreeLengths at0 = DegreeLengthsAt(0.005);
  const std::string scale = "SCALE " + N9(0.01 * at0.lon) + " " + N9(0.01 * at0.lat);
  EXPECT_EQ(
      f.Pol("Demo_5_1.pol"),
      Join({"I", "850", "DRAPED_POLYGON", "", "TEXTURE_NOWRAP ../textures/Demo_5_1.png", scale,
            "LAYER_GROUP taxiways -1",
            "LOAD_CENTER 0.005000 0.005000 " + FormatNumber(0.01 * at0.lon, 1, 0) + " 1024"}));
  EXPECT_NE(f.Pol("Demo_6_1.pol").find("TEXTURE_NOWRAP ../textures/Demo_6_1.png\r\n"),
            std::string::npos);
  EXPECT_EQ(f.run.ImageDefLines, (std::vector<std::string>{"POLYGON_DEF polygons/Demo_5_1.pol",
                                                           "POLYGON_DEF polygons/Demo_6_1.pol"}));
  EXPECT_EQ(f.report.lines,
            (std::vector<testing::RecordingReporter::Line>{{"Writing POL files", true}}));
}

TEST(WriteDrapedPolygonFiles, OptionsShapeTheTextureAndLayerLines) {
  struct Case {
    const char* name;
    bool lit;
    bool litOnly;
    bool singleImage;
    // Both layer fields are choices from a list, not the printed values. In the cases below,
    // offsets 0, 3 and 4 come out as 2, -1 and -2, which is 2 minus the choice.
    int layerGroup;
    int layerOffset;
    std::vector<std::string> lines;  // lines 5 to 9 of Demo_1_1.pol
  };
  const std::string scale = "SCALE " + N9(0.01 * DegreeLengthsAt(0.005).lon) + " " +
                            N9(0.01 * DegreeLengthsAt(0.005).lat);
  const std::string centre = "LOAD_CENTER 0.005000 0.005000 1113 ";
  const Case cases[] = {
      {"night textures",
       true,
       false,
       false,
       7,
       3,
       {"TEXTURE_NOWRAP ../textures/Demo_1_1.dds",
        "TEXTURE_LIT_NOWRAP ../textures/LIT_Demo_1_1.dds", scale, "LAYER_GROUP taxiways -1",
        centre + "1024"}},
      {"LIT only implies night textures",
       false,
       true,
       false,
       0,
       0,
       {"TEXTURE_NOWRAP ../textures/Demo_1_1.dds",
        "TEXTURE_LIT_NOWRAP ../textures/LIT_Demo_1_1.dds", scale, "LAYER_GROUP cars 2",
        centre + "1024"}},
      {"single image keeps the scenery's night texture and the chosen size",
       true,
       false,
       true,
       10,
       4,
       {"TEXTURE_NOWRAP ../textures/sid.png", "TEXTURE_LIT_NOWRAP ../textures/LIT_Demo_1_1.dds",
        scale, "LAYER_GROUP terrain -2", centre + "1024"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SceneryJob job;
    job.LITtextures = c.lit;
    job.LITonly = c.litOnly;
    job.LayerGroup = c.layerGroup;
    job.LayerOffset = c.layerOffset;
    RunFlags flags;
    flags.SingleImageDebugMode = c.singleImage;
    PolygonFixture f(dir, job, flags, 1, 1);
    WriteDrapedPolygonFiles(f.run);
    std::vector<std::string> expected = {"I", "850", "DRAPED_POLYGON", ""};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(f.Pol("Demo_1_1.pol"), Join(expected));
  }
}

TEST(WriteDrapedPolygonFiles, FolderFailuresAreLoggedThenTheFileFails) {
  TempDir dir;
  PolygonFixture f(dir, {}, {}, 1, 1);
  // Takes away the parent folder that the fixture made, so neither folder below it can be created.
  // Both failures are merely logged, and the run is stopped by the exception from writing the
  // first file, after "Writing POL files" has been reported.
  fs::remove(dir.path() / "Custom Scenery");
  EXPECT_THROW(WriteDrapedPolygonFiles(f.run), IoError);
  EXPECT_EQ(f.report.lines, (std::vector<testing::RecordingReporter::Line>{
                                {"Failed to create scenery directory", true},
                                {"Failed to create POL file directory", true},
                                {"Writing POL files", true}}));
}

}  // namespace
}  // namespace veltrana
