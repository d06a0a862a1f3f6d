#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "ac3d/ac3d_writer.h"
#include "base/geo_math.h"
#include "mesh/geometry.h"
#include "planning/generate.h"
#include "support/run_fixture.h"
#include "synthetic_tile.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::CrLfLines;
using testing::Listing;
using testing::ReadFile;
using testing::RunFixture;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;

std::string N9(double v) {
  return FormatNumber(v, 10, 9);
}

VertexRecord Vertex(double x, double y, double z, double s = 0, double t = 0) {
  VertexRecord v;
  const double values[7] = {x, y, z, NoPoint, NoPoint, s, t};
  for (int f = 0; f < 7; ++f) v.SetComputed(f, values[f]);
  return v;
}

// A run of scenery "Demo" whose images of 0.01° × 0.01° start at (0, 0), writing its model into
// a temporary working folder.
struct ModelFixture : RunFixture {
  ModelFixture(int columns, int rows, RunFlags flags = {}, SceneryJob job = Job())
      : RunFixture({}, job, flags), cwd(dir.path()) {
    run.grid = ComputeImageGrid(CoordinatesBasis::SouthWesternImage, LatitudeSpacing::Linear, 0,
                                0.01, 0, 0.01, columns, rows);
    run.mesh.FinalGoodTris.assign(static_cast<std::size_t>(columns) * rows, {});
  }
  static SceneryJob Job() {
    SceneryJob job;
    job.Scenery = "Demo";
    job.ImageType = 0;  // PNG
    return job;
  }
  std::vector<std::string> Write() {
    WriteAc3dFile(run);
    return CrLfLines(ReadFile(dir.path() / "Demo_DSF1_AC3D.ac"));
  }
  // Positions in metres from the model's origin, four images south-west of the area.
  std::string XY(double lon, double lat) const {
    const DegreeLengths m = DegreeLengthsAt((run.grid.AreaSouth + run.grid.AreaNorth) / 2);
    return N9((lon - run.grid.AC3DOriginLon) * m.lon) + " " +
           N9((lat - run.grid.AC3DOriginLat) * m.lat);
  }
  TempDir dir;
  ScopedWorkingFolder cwd;
};

const std::vector<std::string> kHeader = {"AC3Db",
                                          "MATERIAL \"white\" rgb 0.8 0.8 0.8  amb 0.2 0.2 0.2  "
                                          "emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "MATERIAL \"red\" rgb 1.0 0.0 0.0  amb 0.2 0.2 0.2  emis "
                                          "0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "MATERIAL \"green\" rgb 0.0 1.0 0.0  amb 0.2 0.2 0.2  "
                                          "emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "MATERIAL \"blue\" rgb 0.0 0.0 1.0  amb 0.2 0.2 0.2  "
                                          "emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "MATERIAL \"yellow\" rgb 1.0 1.0 0.0  amb 0.2 0.2 0.2  "
                                          "emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "MATERIAL \"magenta\" rgb 1.0 0.0 1.0  amb 0.2 0.2 0.2  "
                                          "emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "MATERIAL \"aqua\" rgb 0.0 1.0 1.0  amb 0.2 0.2 0.2  "
                                          "emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "MATERIAL \"orange\" rgb 1.0 0.647 0.0  amb 0.2 0.2 0.2  "
                                          "emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "MATERIAL \"brown\" rgb 0.647 0.165 0.165  amb 0.2 0.2 "
                                          "0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "MATERIAL \"black\" rgb 0.0 0.0 0.0  amb 0.2 0.2 0.2  "
                                          "emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0",
                                          "OBJECT world"};

TEST(WriteAc3dFile, WritesMaterialsAndOneTexturedObjectPerImage) {
  ModelFixture f(1, 1);
  f.run.mesh.FinalGoodTris[0] = {Vertex(0, 0, 152.25, 0, 0), Vertex(0, 0.01, RasterElevation, 0, 1),
                                 Vertex(0.005, 0, 7, 0.5, 0)};
  std::vector<std::string> expected = kHeader;
  for (const std::string line :
       {"kids 1", "OBJECT poly", "name \"Image_1_1\"", "texture \"Demo_1_1.png\"", "numvert 3"}) {
    expected.push_back(line);
  }
  // The south-west corner of the area lies four images east and north of the origin.
  expected.push_back(f.XY(0, 0) + " 152.250000000");
  expected.push_back(f.XY(0, 0.01) + " 0");
  expected.push_back(f.XY(0.005, 0) + " 7.000000000");
  for (const std::string line :
       {"numsurf 1", "SURF 0x20", "mat 0", "refs 3", "0 0.000000000 0.000000000",
        "1 0.000000000 1.000000000", "2 0.500000000 0.000000000", "kids 0 "}) {
    expected.push_back(line);
  }
  EXPECT_EQ(f.Write(), expected);
  const DegreeLengths m = DegreeLengthsAt(0.005);
  EXPECT_EQ(f.XY(0, 0), N9(4 * 0.01 * m.lon) + " " + N9(4 * 0.01 * m.lat));
  EXPECT_EQ(f.report.lines,
            (std::vector<testing::RecordingReporter::Line>{
                {"Writing AC3D file 1", true}, {"AC3D file 1 = Demo_DSF1_AC3D.ac", true}}));
}

TEST(WriteAc3dFile, ImagesGoColumnsFirstAndEmptyImagesAreStillWritten) {
  ModelFixture f(2, 3);
  f.run.mesh.FinalGoodTris[3] = {Vertex(0.01, 0.01, 1), Vertex(0.01, 0.02, 1),
                                 Vertex(0.02, 0.01, 1)};
  const auto lines = f.Write();
  EXPECT_EQ(lines[kHeader.size()], "kids 6");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("name ", 0) == 0) {
      names.push_back(lines[i]);
      const bool filled = lines[i] == "name \"Image_2_2\"";
      EXPECT_EQ(lines[i + 2], filled ? "numvert 3" : "numvert 0");
      if (!filled) {
        EXPECT_EQ(lines[i + 3], "numsurf 0");
        EXPECT_EQ(lines[i + 4], "kids 0 ");
      }
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"name \"Image_1_1\"", "name \"Image_2_1\"",
                                             "name \"Image_1_2\"", "name \"Image_2_2\"",
                                             "name \"Image_1_3\"", "name \"Image_2_3\""}));
}

TEST(WriteAc3dFile, TextureNamesAreQuotedImageFileNames) {
  struct Case {
    const char* name;
    bool singleImage;
    int imageType;
    const char* texture;
  };
  const Case cases[] = {
      {"png, numbered from the start numbers", false, 0, "texture \"Demo_3_8.png\""},
      {"dds in lower case", false, 1, "texture \"Demo_3_8.dds\""},
      {"single image", true, 1, "texture \"sid.png\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFlags flags;
    flags.SingleImageDebugMode = c.singleImage;
    SceneryJob job = ModelFixture::Job();
    job.ImageType = c.imageType;
    ModelFixture f(1, 1, flags, job);
    f.run.grid.XImageStart = 3;
    f.run.grid.YImageStart = 8;
    EXPECT_EQ(f.Write()[kHeader.size() + 3], c.texture);
  }
}

// The object blocks of a model: name line to the line before the next "OBJECT poly".
std::vector<std::vector<std::string>> Objects(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> objects;
  for (const std::string& line : lines) {
    if (line == "OBJECT poly")
      objects.emplace_back();
    else if (!objects.empty())
      objects.back().push_back(line);
  }
  return objects;
}

TEST(WriteAc3dFile, DebugModeStacksTheIntermediateSetsAsColouredLayers) {
  RunFlags debug;
  debug.DebugOutputMode = true;
  ModelFixture f(1, 1, debug);
  MeshRecords& mesh = f.run.mesh;
  const VertexRecord marked = Vertex(0.001, 0.001, RasterElevation);
  const VertexRecord real = Vertex(0.002, 0.001, 100);
  const VertexRecord third = Vertex(0.001, 0.002, 100);
  mesh.PlanePoints = {marked, real, third};
  mesh.BadTris = {marked, real, third};
  mesh.NewGoodTris = {{marked, real, third, real, third, marked}};
  mesh.BadEdgeTris = {marked, real, third};
  mesh.GoodEdgeTris = {{marked, real, third}, {}, {real, third, marked}};
  mesh.FinalGoodTris[0] = {marked, real, third};

  // Name, numvert, the Z of a marked and of a real vertex, the material.
  struct Layer {
    std::string name;
    std::string numvert;
    std::string markedZ;
    std::string realZ;
    std::string material;
  };
  const std::vector<Layer> layers = {
      {"name \"PlanePoints\"", "numvert 3", "-6000", "-5900.000000000", "mat 3"},
      {"name \"BadTris\"", "numvert 3", "-3000", "-2900.000000000", "mat 8"},
      {"name \"NewGoodTris\"", "numvert 6", "0", "100.000000000", "mat 4"},
      {"name \"BadEdgeTris\"", "numvert 3", "3000", "3100.000000000", "mat 1"},
      {"name \"GoodEdgeTris\"", "numvert 6", "6000", "6100.000000000", "mat 7"},
      {"name \"Image_1_1\"", "numvert 3", "6000", "6100.000000000", "mat 0"},
  };
  const auto lines = f.Write();
  EXPECT_EQ(lines[kHeader.size()], "kids 6");  // five layers without GoodTris, and the image
  const auto objects = Objects(lines);
  ASSERT_EQ(objects.size(), layers.size());
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const auto& o = objects[k];
    const Layer& layer = layers[k];
    SCOPED_TRACE(layer.name);
    const std::size_t v = layer.name == "name \"Image_1_1\"" ? 2 : 1;  // after the texture line
    EXPECT_EQ(o[0], layer.name);
    EXPECT_EQ(o[v], layer.numvert);
    EXPECT_EQ(o[v + 1], f.XY(0.001, 0.001) + " " + layer.markedZ);
    EXPECT_EQ(o[v + 2], f.XY(0.002, 0.001) + " " + layer.realZ);
    const std::size_t count = layer.numvert == "numvert 6" ? 6 : 3;
    EXPECT_EQ(o[v + 1 + count], count == 6 ? "numsurf 2" : "numsurf 1");
    EXPECT_EQ(o[v + 3 + count], layer.material);
    if (v == 1) {
      EXPECT_EQ(std::vector<std::string>(o.begin() + v + 5 + count, o.begin() + v + 8 + count),
                (std::vector<std::string>{"0 1 0", "1 0 1", "2 1 1"}));
    }
    EXPECT_EQ(o.back(), v == 1 ? "kids 0" : "kids 0 ");
  }

  // With GoodTris the layer comes between BadTris and NewGoodTris.
  mesh.GoodTris = {real, third, marked};
  const auto withGood = f.Write();
  EXPECT_EQ(withGood[kHeader.size()], "kids 7");
  const auto withGoodObjects = Objects(withGood);
  ASSERT_EQ(withGoodObjects.size(), 7u);
  EXPECT_EQ(withGoodObjects[2][0], "name \"GoodTris\"");
  EXPECT_EQ(withGoodObjects[2][2], f.XY(0.002, 0.001) + " 100.000000000");
  EXPECT_EQ(withGoodObjects[2][4], f.XY(0.001, 0.001) + " 0");
  EXPECT_EQ(withGoodObjects[2][7], "mat 2");
}

// An X-Plane job over a 2 × 2 grid inside the tile +33-089, whose installed source is a small
// synthetic tile; for X-Plane 10 and 11 its raster lies beside it as the converter leaves it.
class Ac3dRunTest : public ::testing::Test {
 protected:
  Ac3dRunTest() : cwd_(dir_.path()) {
    WriteFile(dir_.path() / "7za", "");
    fs::create_directories(dir_.path() / "xp/Custom Scenery");
    job_.Scenery = "Demo";
    job_.LonImages = "2";
    job_.LatImages = "2";
    job_.LonWest = "-88.9";
    job_.LonEast = "-88.7";
    job_.LatSouth = "33.3";
    job_.LatNorth = "33.45";
    job_.ImageType = 0;  // PNG
    paths_ = {(dir_.path() / "xp").string(), VELTRANA_STANDIN_DSFTOOL,
              (dir_.path() / "7za").string()};
  }

  void InstallTile(XPlaneVersion version) {
    job_.Version = version;
    const bool raster = IsVersion10OrLater(version);
    if (raster) {
      const std::string pack =
          version == XPlaneVersion::V10 ? "X-Plane 10 Global Scenery" : "X-Plane 11 Global Scenery";
      tile_ = dir_.path() / "xp/Global Scenery" / pack / "Earth nav data/+30-090/+33-089.dsf";
    } else {
      tile_ = dir_.path() / "xp/Global Scenery/-global terrain-/Earth nav data/+30-090/+33-089.dsf";
    }
    SyntheticTileOptions options;
    options.cellsPerSide = 20;
    options.rasterElevations = raster;
    std::ostringstream text;
    WriteSyntheticTile(text, options);
    WriteFile(tile_, "XPLNEDSF" + text.str());
    if (raster) {
      std::string samples;
      for (int i = 0; i < 256 * 256; ++i) samples += std::string{'\x64', '\0'};  // 100 m
      WriteFile(Raster(), samples);
    }
  }
  // The stand-in converter hands this file on as the text's elevation raster.
  std::string Raster() const { return tile_.string() + ".elevation.raw"; }

  bool RunModel(RunFlags flags = {}, bool cancelled = false) {
    flags.mode = RunMode::Ac3d;
    run_ = std::make_unique<veltrana::Run>(job_, paths_, flags, cancel_, report_);
    cancel_ = cancelled;
    return WriteAc3dModel(*run_) != RunOutcome::NotRunnable;
  }
  bool Logged(const std::string& text) const {
    const auto texts = report_.Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  fs::path Model() const { return dir_.path() / "Demo_DSF1_AC3D.ac"; }

  TempDir dir_;
  ScopedWorkingFolder cwd_;
  SceneryJob job_;
  ToolPaths paths_;
  fs::path tile_;
  std::atomic<bool> cancel_{false};
  testing::RecordingReporter report_;
  std::unique_ptr<veltrana::Run> run_;
};

TEST_F(Ac3dRunTest, WritesTheModelWithRasterHeightsAndLeavesTheInstalledFolderAlone) {
  InstallTile(XPlaneVersion::V11);
  const auto before = Listing(tile_.parent_path());
  ASSERT_TRUE(RunModel());
  const auto lines = CrLfLines(ReadFile(Model()));
  EXPECT_EQ(lines[kHeader.size()], "kids 4");
  std::size_t vertices = 0;
  for (const std::string& line : lines) {
    if (line.ends_with(" 100.000000000")) ++vertices;  // every height from the flat raster
    EXPECT_FALSE(line.ends_with(" -32768.000000000"));
  }
  EXPECT_GT(vertices, 0u);
  EXPECT_TRUE(Logged("Generating AC3D file(s)"));
  EXPECT_TRUE(Logged("Setting PlanePoints Elevation"));
  EXPECT_EQ(report_.Texts().end()[-2], "Done! The AC3D file is located in the program directory.");
  EXPECT_EQ(report_.Texts().back(), kSeparatorLine);
  // The conversion's text and raster went to the run's temporary folder, which is gone.
  EXPECT_EQ(Listing(tile_.parent_path()), before);
  EXPECT_TRUE(run_->SourceFolder.empty());
  EXPECT_TRUE(run_->mesh.PlanePoints.empty());
}

TEST_F(Ac3dRunTest, DebugModeKeepsTheRasterSideFiles) {
  InstallTile(XPlaneVersion::V10);
  RunFlags debug;
  debug.DebugOutputMode = true;
  ASSERT_TRUE(RunModel(debug));
  EXPECT_TRUE(fs::exists(Model()));
  const std::string text = tile_.filename().string() + ".txt";
  EXPECT_TRUE(fs::exists(dir_.path() / text));
  EXPECT_TRUE(fs::exists(dir_.path() / (text + ".elevation.raw")));
}

TEST_F(Ac3dRunTest, Version9EndsAfterTheFirstCaptureWithoutAFile) {
  InstallTile(XPlaneVersion::V9);
  EXPECT_TRUE(RunModel());
  EXPECT_FALSE(fs::exists(Model()));
  EXPECT_TRUE(Logged("Generating AC3D file(s)"));
  EXPECT_TRUE(Logged("Finding triangles within DSF 1"));
  EXPECT_FALSE(Logged("Reading the raw (SRTM) elevation data"));
  EXPECT_FALSE(Logged("Done! The AC3D file is located in the program directory."));
}

TEST_F(Ac3dRunTest, ACancelledRunEndsAtItsNextCheckWithoutMessage) {
  InstallTile(XPlaneVersion::V11);
  EXPECT_TRUE(RunModel({}, true));
  EXPECT_FALSE(fs::exists(Model()));
  EXPECT_EQ(report_.Texts().back(), "Generating AC3D file(s)");
}

TEST_F(Ac3dRunTest, AnInvalidJobEndsInThePreparation) {
  InstallTile(XPlaneVersion::V11);
  job_.Scenery.clear();
  EXPECT_FALSE(RunModel());
  EXPECT_FALSE(Logged("Generating AC3D file(s)"));
}

// Runs a program, its output into `log`; the exit status.
int RunLogged(const std::string& command, const fs::path& log) {
  return std::system((command + " > \"" + log.string() + "\" 2>&1").c_str());
}

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// A 1 × 1 RGBA PNG, enough for a reader to load as a texture.
const std::string kTinyPng = std::string(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
    "\0\0\0\nIDATx\x9c\x63\0\x01\0\0\x05\0\x01\r\n-\xb4\0\0\0\0IEND\xae\x42\x60\x82",
    67);

TEST_F(Ac3dRunTest, ModelLoadsInCommonReadersWithEveryTextureFound) {
  const bool assimp = Installed("assimp");
  const bool osg = Installed("osgconv");
  if (!assimp && !osg) GTEST_SKIP() << "neither assimp nor osgconv is installed";
  InstallTile(XPlaneVersion::V11);
  RunFlags debug;
  debug.DebugOutputMode = true;  // every kind of object
  ASSERT_TRUE(RunModel(debug));
  for (const char* image : {"Demo_1_1.png", "Demo_2_1.png", "Demo_1_2.png", "Demo_2_2.png"}) {
    WriteFile(dir_.path() / image, kTinyPng);
  }
  const fs::path log = dir_.path() / "reader.log";
  if (assimp) {
    ASSERT_EQ(RunLogged("assimp info \"" + Model().string() + "\"", log), 0) << ReadFile(log);
    const std::string info = ReadFile(log);
    EXPECT_NE(info.find("Meshes:"), std::string::npos) << info;
    for (const char* image : {"Demo_1_1.png", "Demo_2_1.png", "Demo_1_2.png", "Demo_2_2.png"}) {
      EXPECT_NE(info.find(image), std::string::npos) << image << "\n" << info;
    }
  }
  if (osg) {
    const fs::path out = dir_.path() / "model.osgt";
    ASSERT_EQ(RunLogged("osgconv \"" + Model().string() + "\" \"" + out.string() + "\"", log), 0)
        << ReadFile(log);
    const std::string messages = ReadFile(log);
    EXPECT_EQ(messages.find("Warning"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("not find"), std::string::npos) << messages;
    const std::string converted = ReadFile(out);
    for (const char* image : {"Demo_1_1.png", "Demo_2_1.png", "Demo_1_2.png", "Demo_2_2.png"}) {
      EXPECT_NE(converted.find(image), std::string::npos) << image;
    }
  }
}

}  // namespace
}  // namespace veltrana
