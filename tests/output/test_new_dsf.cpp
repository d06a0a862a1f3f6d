#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>

#include "base/parallel.h"
#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "dsflib/converter_files.h"
#include "dsflib/dsf_error.h"
#include "dsflib/dsf_writer.h"
#include "mesh/area_edge.h"
#include "mesh/final_triangles.h"
#include "mesh/multi_image.h"
#include "output/new_dsf.h"
#include "output/st_normals.h"
#include "support/run_fixture.h"
#include "synthetic_tile.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::CrLfLines;
using testing::ReadFile;
using testing::RunFixture;
using testing::SyntheticTileText;
using testing::TempDir;
using testing::WriteFile;

VertexRecord Vertex(double x, double y, double z = 5, double nx = 0, double nz = 0, double s = 0,
                    double t = 0) {
  VertexRecord v;
  const double values[7] = {x, y, z, nx, nz, s, t};
  for (int f = 0; f < 7; ++f) v.SetComputed(f, values[f]);
  return v;
}

// A converter for texts that are only parts of a tile's: it converts a small complete text of its
// own instead of the one it is given (the writer's text is what these tests look at), so that
// the DSF the run checks is sound. The stand-in's failure switches still apply.
std::string PartTextConverter(const TempDir& dir) {
  const fs::path text = dir.path() / "sound.txt";
  WriteFile(text,
            "I\n800\nDSF2TEXT\nPROPERTY sim/west 0\nPROPERTY sim/east 1\nPROPERTY sim/north 1\n"
            "PROPERTY sim/south 0\n# Result code: 0\n");
  const fs::path script = dir.path() / "converter";
  WriteFile(script, "#!/bin/sh\nexec \"" + std::string(VELTRANA_STANDIN_DSFTOOL) + "\" \"$1\" \"" +
                        text.string() + "\" \"$3\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script.string();
}

// A run over the area 0..10 × 0..10 whose tile is written below an X-Plane folder in `dir`;
// debug mode keeps the new text, and the converter above makes a sound DSF.
struct NewDsfFixture : RunFixture {
  NewDsfFixture(const TempDir& dir, SceneryJob job = Job(), RunFlags flags = Debug())
      : RunFixture({0, 10, 0, 10}, job, flags,
                   ToolPaths{dir.str(), PartTextConverter(dir), "/usr/bin/7zz"}) {
    fs::create_directories(dir.path() / "Custom Scenery");
    run.tiles[0].TileFileName = "+00+000";
    run.tiles[0].TileFolderName = "+00+000";
    run.ImageDefLines = {"TERRAIN_DEF terrain/Demo_1_1.ter"};
    base = (dir.path() / "Custom Scenery/Demo/Earth nav data/+00+000/+00+000").string();
  }
  static SceneryJob Job() {
    SceneryJob job;
    job.Scenery = "Demo";
    job.Version = XPlaneVersion::V9;
    return job;
  }
  static RunFlags Debug() {
    RunFlags flags;
    flags.DebugOutputMode = true;
    return flags;
  }
  // Reads the source text as the capture does, then writes the new DSF.
  std::vector<std::string> Write(const std::string& source) {
    run.DsfTextLines = DsfText(source);
    WalkDsfTerrain(run);
    if (run.mesh.FinalGoodTris.empty()) run.mesh.FinalGoodTris.assign(1, {});
    WriteNewDsf(run);
    return CrLfLines(ReadFile(base + ".newdsf.txt"));
  }
  std::string base;
};

// The stages from the terrain walk (in `walkParts` parts, or as the run shares it out when 0) up to
// the new DSF, for 3 × 2 images over the area 0.25..0.75 × 0.3..0.7.
void CutForThreeByTwoImages(NewDsfFixture& f, int walkParts) {
  f.run.grid = ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, 0.25, 0.75,
                                0.3, 0.7, 3, 2);
  f.run.ImageDefLines.clear();
  for (int k = 1; k <= 6; ++k) f.run.ImageDefLines.push_back("TERRAIN_DEF i" + std::to_string(k));
  if (walkParts > 0) {
    WalkDsfTerrainInParts(f.run, walkParts);
  } else {
    WalkDsfTerrain(f.run);
  }
  SortTriangles(f.run);
  CorrectAreaEdgeTriangles(f.run);
  CorrectMultiImageTriangles(f.run);
  CreateFinalTriangles(f.run);
  ResolveElevations(f.run);
  SetSTCoordinatesAndNormals(f.run);
}

const char* kHeader =
    "I\n800\nDSF2TEXT\nPROPERTY sim/creation_agent DSFTool something\n"
    "TERRAIN_DEF terrain_Water\nTERRAIN_DEF a.ter\n";

TEST(WriteNewDsf, AgentReplacedDefinitionsInsertedAndPatchesAtTheResultLine) {
  TempDir dir;
  NewDsfFixture f(dir);
  f.run.mesh.FinalGoodTris = {{Vertex(1, 1), Vertex(1, 2), Vertex(2, 1)}};
  const auto lines = f.Write(std::string(kHeader) + "PROPERTY sim/west 0\n# Result code: 0\n");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "I", "800", "DSF2TEXT", "PROPERTY sim/creation_agent Veltrana v1.5",
                       "TERRAIN_DEF terrain_Water", "TERRAIN_DEF a.ter",
                       "TERRAIN_DEF terrain/Demo_1_1.ter", "PROPERTY sim/west 0",
                       "BEGIN_PATCH 2 0.0 -1.0 1 7", "BEGIN_PRIMITIVE 0",
                       "PATCH_VERTEX 1.000000000 1.000000000 5.000000000 0.000000000 0.000000000 "
                       "0.000000000 0.000000000",
                       "PATCH_VERTEX 1.000000000 2.000000000 5.000000000 0.000000000 0.000000000 "
                       "0.000000000 0.000000000",
                       "PATCH_VERTEX 2.000000000 1.000000000 5.000000000 0.000000000 0.000000000 "
                       "0.000000000 0.000000000",
                       "END_PRIMITIVE", "END_PATCH", "# Result code: 0"}));
  EXPECT_TRUE(fs::exists(f.base + ".dsf"));  // converted; X-Plane 9 output is not packed
  EXPECT_EQ(ReadFile(f.base + ".dsf").substr(0, 8), "XPLNEDSF");
}

TEST(WriteNewDsf, NewPatchesOnceEvenWithoutOrWithExtraResultWords) {
  TempDir dir;
  {
    NewDsfFixture f(dir);
    f.run.mesh.FinalGoodTris = {{Vertex(1, 1), Vertex(1, 2), Vertex(2, 1)}};
    const auto lines = f.Write("PROPERTY Result of a survey\nPROPERTY sim/west 0\n");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN_PATCH 0 0.0 -1.0 1 7"), 1);
    EXPECT_EQ(lines[1], "TERRAIN_DEF terrain/Demo_1_1.ter");  // before line 1 without definitions
    EXPECT_EQ(lines.back(), "END_PATCH");
  }
}

TEST(WriteNewDsf, PatchAtTheInsertionLineIsCopiedAfterTheDefinitions) {
  TempDir dir;
  NewDsfFixture f(dir);
  f.run.mesh.FinalGoodTris = {{Vertex(1, 1), Vertex(1, 2), Vertex(2, 1)}};
  const auto lines = f.Write(
      "TERRAIN_DEF a.ter\nBEGIN_PATCH 0 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n"
      "PATCH_VERTEX 20 20 1 0 0\nPATCH_VERTEX 21 20 1 0 0\nPATCH_VERTEX 20 21 1 0 0\n"
      "END_PRIMITIVE\nEND_PATCH\n# Result code: 0\n");
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "TERRAIN_DEF a.ter", "TERRAIN_DEF terrain/Demo_1_1.ter", "BEGIN_PATCH 0 0.0 -1.0 1 5",
          "BEGIN_PRIMITIVE 0", "PATCH_VERTEX 20 20 1 0 0", "PATCH_VERTEX 21 20 1 0 0",
          "PATCH_VERTEX 20 21 1 0 0", "END_PRIMITIVE", "END_PATCH", "BEGIN_PATCH 1 0.0 -1.0 1 7",
          "BEGIN_PRIMITIVE 0",
          "PATCH_VERTEX 1.000000000 1.000000000 5.000000000 0.000000000 0.000000000 0.000000000 "
          "0.000000000",
          "PATCH_VERTEX 1.000000000 2.000000000 5.000000000 0.000000000 0.000000000 0.000000000 "
          "0.000000000",
          "PATCH_VERTEX 2.000000000 1.000000000 5.000000000 0.000000000 0.000000000 0.000000000 "
          "0.000000000",
          "END_PRIMITIVE", "END_PATCH", "# Result code: 0"}));
}

const char* kInsidePatch =
    "BEGIN_PATCH {T} 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n"
    "PATCH_VERTEX 1 1 1 0 0\nPATCH_VERTEX 1 2 1 0 0\nPATCH_VERTEX 2 1 1 0 0\n"
    "END_PRIMITIVE\nEND_PATCH\n";

std::string InsidePatch(const std::string& terrain) {
  std::string text = kInsidePatch;
  text.replace(text.find("{T}"), 3, terrain);
  return text;
}

TEST(WriteNewDsf, InsideTerrainIsDroppedWaterKeptUnlessCovered) {
  struct Case {
    const char* terrain;
    bool coverWater;
    bool useOverlays;
    bool kept;
  };
  for (const Case c : {Case{"1", false, false, false}, Case{"0", false, false, true},
                       Case{"0", true, false, false}, Case{"1", false, true, true}}) {
    TempDir dir;
    SceneryJob job = NewDsfFixture::Job();
    job.CoverWater = c.coverWater;
    job.UseOverlays = c.useOverlays;
    NewDsfFixture f(dir, job);
    const auto lines =
        f.Write("TERRAIN_DEF a.ter\n" + InsidePatch(c.terrain) + "# Result code: 0\n");
    const bool kept =
        std::find(lines.begin(), lines.end(), "PATCH_VERTEX 1 1 1 0 0") != lines.end();
    EXPECT_EQ(kept, c.kept) << c.terrain << c.coverWater << c.useOverlays;
    // A dropped patch leaves no line at all, BEGIN_PATCH and END_PATCH included.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "END_PATCH"), c.kept ? 1 : 0);
  }
}

TEST(WriteNewDsf, StripsAndFansBecomeTriangleLists) {
  TempDir dir;
  SceneryJob job = NewDsfFixture::Job();
  NewDsfFixture f(dir, job);
  // Strip A, B, C, D: (A, B, C) lies outside the area; (B, D, C) reaches into it and, having
  // no outside pieces here, is taken out.
  const auto lines = f.Write(
      "TERRAIN_DEF a.ter\nBEGIN_PATCH 1 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 1\n"
      "PATCH_VERTEX -3 -3 1 0 0\nPATCH_VERTEX 0 0 1 0 0\nPATCH_VERTEX -3 0 1 0 0\n"
      "PATCH_VERTEX 1 1 1 0 0\nEND_PRIMITIVE\nEND_PATCH\n# Result code: 0\n");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1),
            (std::vector<std::string>{"BEGIN_PATCH 1 0.0 -1.0 1 5", "BEGIN_PRIMITIVE 0",
                                      "PATCH_VERTEX -3 -3 1 0 0", "PATCH_VERTEX 0 0 1 0 0",
                                      "PATCH_VERTEX -3 0 1 0 0", "END_PRIMITIVE", "END_PATCH"}));
}

TEST(WriteNewDsf, EdgeTriangleIsReplacedByItsPiecesWithTheSourceTextureWords) {
  TempDir dir;
  NewDsfFixture f(dir);
  const std::string source =
      "TERRAIN_DEF a.ter\nBEGIN_PATCH 1 0.0 -1.0 1 7\nBEGIN_PRIMITIVE 0\n"
      "PATCH_VERTEX 9 5 1 0 0 0.25 0.75\nPATCH_VERTEX 12 5 1 0 0 0.5 0.5\n"
      "PATCH_VERTEX 9 6 1 0 0 0 1\nEND_PRIMITIVE\nEND_PATCH\n# Result code: 0\n";
  f.run.DsfTextLines = DsfText(source);
  WalkDsfTerrain(f.run);
  ASSERT_EQ(f.run.mesh.BadEdgePointIndex.size(), 1u);
  f.run.mesh.GoodEdgeTris = {{Vertex(12, 5, 1), Vertex(10, 5, 1), Vertex(10, 5.5, 1)}};
  f.run.mesh.FinalGoodTris.assign(1, {});
  WriteNewDsf(f.run);
  const auto lines = CrLfLines(ReadFile(f.base + ".newdsf.txt"));
  // The image has no triangles, so it is not defined: the piece lines follow a.ter directly.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 6),
            (std::vector<std::string>{
                "BEGIN_PATCH 1 0.0 -1.0 1 7", "BEGIN_PRIMITIVE 0",
                "PATCH_VERTEX  12.000000000 5.000000000 1.000000000 0.000000000 0.000000000 0.25 "
                "0.75",
                "PATCH_VERTEX  10.000000000 5.000000000 1.000000000 0.000000000 0.000000000 0.25 "
                "0.75",
                "PATCH_VERTEX  10.000000000 5.500000000 1.000000000 0.000000000 0.000000000 0.25 "
                "0.75"}));
}

TEST(WriteNewDsf, HundredTrianglesMakeTwoPrimitivesAndEmptyImagesAreNotDefined) {
  TempDir dir;
  NewDsfFixture f(dir);
  f.run.grid.LonImages = 2;
  f.run.ImageDefLines = {"TERRAIN_DEF terrain/Demo_1_1.ter", "TERRAIN_DEF terrain/Demo_2_1.ter"};
  VertexList rows;
  for (int k = 0; k < 300; ++k) rows.push_back(Vertex(6 + k * 0.001, 1));
  f.run.mesh.FinalGoodTris = {{}, rows};
  const auto lines = f.Write("TERRAIN_DEF a.ter\n# Result code: 0\n");
  // Image 1 has no patch and no definition; image 2's definition follows a.ter directly.
  EXPECT_EQ(lines[1], "TERRAIN_DEF terrain/Demo_2_1.ter");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "TERRAIN_DEF terrain/Demo_1_1.ter"), 0);
  const auto patch = std::find(lines.begin(), lines.end(), "BEGIN_PATCH 1 0.0 -1.0 1 7");
  ASSERT_NE(patch, lines.end());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN_PATCH 2 0.0 -1.0 1 7"), 0);
  const auto second = std::find(patch + 2, lines.end(), "BEGIN_PRIMITIVE 0");
  const auto secondEnd = std::find(second + 1, lines.end(), "END_PRIMITIVE");
  EXPECT_EQ(second - patch, 1 + 1 + 252 + 1);
  EXPECT_EQ(secondEnd - second - 1, 48);
}

// The new patches are formatted in runs of images on several threads; they must come out in
// image order, each once, and leave no side file behind.
TEST(WriteNewDsf, NewPatchesComeInImageOrderAndLeaveNoSideFiles) {
  TempDir dir;
  NewDsfFixture f(dir);
  f.run.grid.LonImages = 5;
  f.run.grid.LatImages = 4;
  f.run.ImageDefLines.clear();
  f.run.mesh.FinalGoodTris.assign(20, {});
  for (int k = 0; k < 20; ++k) {
    f.run.ImageDefLines.push_back("TERRAIN_DEF terrain/Demo_" + std::to_string(k) + ".ter");
    if (k % 3 == 1) continue;  // some images have no triangles
    for (int t = 0; t < 3 * (k + 1); ++t) {
      f.run.mesh.FinalGoodTris[k].push_back(Vertex(k * 0.5, t * 0.001 + (t % 3 == 1 ? 0.1 : 0)));
    }
  }
  const auto lines = f.Write("TERRAIN_DEF a.ter\n# Result code: 0\n");
  std::vector<std::string> definitions;
  std::vector<std::string> headers;
  for (const std::string& line : lines) {
    if (line.rfind("TERRAIN_DEF terrain/", 0) == 0) definitions.push_back(line);
    if (line.rfind("BEGIN_PATCH", 0) == 0) headers.push_back(line);
  }
  // Only the images with triangles are defined, and each patch points at its own image's line.
  std::vector<std::string> expectedDefinitions;
  std::vector<std::string> expected;
  for (int k = 0; k < 20; ++k) {
    if (k % 3 == 1) continue;
    expectedDefinitions.push_back("TERRAIN_DEF terrain/Demo_" + std::to_string(k) + ".ter");
    expected.push_back("BEGIN_PATCH " + std::to_string(expected.size() + 1) + " 0.0 -1.0 1 7");
  }
  EXPECT_EQ(definitions, expectedDefinitions);
  EXPECT_EQ(headers, expected);
  EXPECT_EQ(lines.back(), "# Result code: 0");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(fs::path(f.base).parent_path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"+00+000.dsf", "+00+000.newdsf.txt"}));
}

TEST(WriteNewDsf, PackedForVersion10And11OnlyAndNeverAfterAFailedConversion) {
  if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
  struct Case {
    XPlaneVersion version;
    bool fail;
    bool packed;
  };
  for (const Case c :
       {Case{XPlaneVersion::V11, false, true}, Case{XPlaneVersion::V10, false, true},
        Case{XPlaneVersion::V8, false, false}, Case{XPlaneVersion::V11, true, false}}) {
    TempDir dir;
    SceneryJob job = NewDsfFixture::Job();
    job.Version = c.version;
    NewDsfFixture f(dir, job, RunFlags{});
    f.run.mesh.FinalGoodTris = {{Vertex(1, 1), Vertex(1, 2), Vertex(2, 1)}};
    if (c.fail) setenv("VELTRANA_STANDIN_FAIL", "1", 1);
    f.run.DsfTextLines = DsfText("TERRAIN_DEF a.ter\n# Result code: 0\n");
    WalkDsfTerrain(f.run);
    WriteNewDsf(f.run);
    unsetenv("VELTRANA_STANDIN_FAIL");
    EXPECT_FALSE(fs::exists(f.base + ".newdsf.txt"));
    EXPECT_FALSE(fs::exists(f.base + ".dsf.7z"));
    if (c.fail) {
      EXPECT_FALSE(fs::exists(f.base + ".dsf"));
      EXPECT_EQ(f.report.Texts().end()[-2], "  An error occurred while converting new DSF 1");
      EXPECT_EQ(f.report.lines.back().text,
                "  DSF 1 (+00+000): its new DSF was not written: the converter exited with "
                "status 3");
      continue;
    }
    const std::string head = ReadFile(f.base + ".dsf").substr(0, 6);
    EXPECT_EQ(head == "7z\xBC\xAF\x27\x1C", c.packed);
  }
}

// The new text's shortcuts for triangles far outside or well inside the area must place every
// triangle where the exact crossing and region tests do, near the edges and corners above all.
TEST(PlaceSourceTriangle, AgreesWithTheExactTests) {
  std::mt19937_64 random(7);
  const double offsets[] = {0,     1e-12,  -1e-12,  1e-9, -1e-9, 5e-7, -5e-7, 1e-6,
                            -1e-6, 1.5e-6, -1.5e-6, 1e-4, -1e-4, 0.05, -0.05};
  const std::vector<Rect> areas = {{-88.65, -88.35, 33.35, 33.65},
                                   {-0.5, 0.5, -0.5, 0.5},
                                   {-89, -88, 33, 34},
                                   {0, 2e-6, 0, 3e-6}};
  int crossing = 0;
  for (const Rect& area : areas) {
    const double xs[] = {area.west, area.east, (area.west + area.east) / 2};
    const double ys[] = {area.south, area.north, (area.south + area.north) / 2};
    for (int i = 0; i < 60000; ++i) {
      double x[3];
      double y[3];
      for (int k = 0; k < 3; ++k) {
        x[k] = xs[random() % 3] + offsets[random() % std::size(offsets)];
        y[k] = ys[random() % 3] + offsets[random() % std::size(offsets)];
      }
      int code[3];
      for (int k = 0; k < 3; ++k) code[k] = PointRegionCode(x[k], y[k], area);
      SourceTriangle exact = SourceTriangle::Outside;
      if (TriangleCrossesArea({x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, area)) {
        exact = SourceTriangle::CrossesEdge;
        ++crossing;
      } else if (code[0] == 22 || code[1] == 22 || code[2] == 22 ||
                 TriangleRegionClass(code[0], code[1], code[2]) > 0) {
        exact = SourceTriangle::Inside;
      }
      ASSERT_EQ(PlaceSourceTriangle(x, y, area), exact)
          << std::setprecision(17) << "(" << x[0] << "," << y[0] << ") (" << x[1] << "," << y[1]
          << ") (" << x[2] << "," << y[2] << ")";
    }
  }
  EXPECT_GT(crossing, 1000);  // the cases near the edge really were tried
}

// The new text reads the coordinates the terrain walk kept (in parts, on several threads) instead
// of reading the lines again: with them or without them it must be the same text.
TEST(WriteNewDsf, KeptCoordinatesGiveTheSameTextAsReadingTheLinesAgain) {
  TempDir dir;
  NewDsfFixture f(dir);
  const DsfText text(SyntheticTileText(20));
  f.run.DsfTextLines = text;
  CutForThreeByTwoImages(f, 3);
  ASSERT_FALSE(f.run.mesh.GoodEdgeTris.empty());
  WriteNewDsf(f.run);
  const std::string kept = ReadFile(f.base + ".newdsf.txt");
  const std::string keptCheck = f.report.lines.at(f.report.lines.size() - 3).text;
  f.run.DsfTextLines = text;
  f.run.mesh.VertexCoordinates = LineCoordinates();
  WriteNewDsf(f.run);
  EXPECT_TRUE(ReadFile(f.base + ".newdsf.txt") == kept);
  EXPECT_EQ(f.report.lines.at(f.report.lines.size() - 3).text, keptCheck);
  EXPECT_NE(keptCheck.find("Mesh check"), std::string::npos) << keptCheck;
}

// The copy of the source text shared between two threads must give exactly the text and the areas
// of one pass, also where the second part's first line is not where the pass before it stops:
// inside a patch whose lines hold BEGIN_PATCH, as vertex lines or as lines between primitives.
TEST(WriteNewDsfText, CopyingInTwoPartsGivesWhatOnePassDoes) {
  // The tile's header up to its last TERRAIN_DEF, and the rest, which may come twice.
  const std::string tile = SyntheticTileText(12);
  const std::size_t bodyStart = tile.find('\n', tile.rfind("TERRAIN_DEF")) + 1;
  const std::string head = tile.substr(0, bodyStart);
  const std::string body = tile.substr(bodyStart);
  std::string headersAsVertices = "BEGIN_PATCH 2 0 -1 1 5\nBEGIN_PRIMITIVE 0\n";
  std::string headersBetweenPrimitives = "BEGIN_PATCH 2 0 -1 1 5\n";
  for (int k = 0; k < 3000; ++k) {
    headersAsVertices += "BEGIN_PATCH 0.1 0." + std::to_string(1 + k % 2) + " 1 0 0\n";
    headersBetweenPrimitives +=
        "BEGIN_PATCH 1 0 -1 1 5\nBEGIN_PRIMITIVE 0\nPATCH_VERTEX 0.1 0.1 1 0 0\n"
        "PATCH_VERTEX 0.2 0.1 1 0 0\nPATCH_VERTEX 0.1 0.2 1 0 0\nEND_PRIMITIVE\n";
  }
  headersAsVertices += "END_PRIMITIVE\nEND_PATCH\n";
  headersBetweenPrimitives += "END_PATCH\n";
  struct Case {
    std::string text;
    bool split;  // whether the second part can be used
  };
  const std::vector<Case> cases = {
      {head + body + body, true},
      {head + body + headersAsVertices + body, false},
      {head + body + headersBetweenPrimitives + body, false},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    TempDir dir;
    NewDsfFixture f(dir);
    f.run.DsfTextLines = DsfText(cases[c].text);
    CutForThreeByTwoImages(f, 0);
    ASSERT_GT(f.run.mesh.BadEdgePointIndex.size(), 2u);
    const std::string onePath = dir.str() + "/one.txt";
    const std::string twoPath = dir.str() + "/two.txt";
    const NewDsfTextCopy one = WriteNewDsfText(f.run, onePath, static_cast<std::size_t>(-1));
    const NewDsfTextCopy two = WriteNewDsfText(f.run, twoPath, 1);
    EXPECT_FALSE(one.inTwoParts);
    EXPECT_EQ(two.inTwoParts, cases[c].split && WorkerCount() > 1) << "case " << c;
    EXPECT_TRUE(ReadFile(twoPath) == ReadFile(onePath)) << "case " << c;
    EXPECT_EQ(two.sourceArea, one.sourceArea) << "case " << c;
    EXPECT_EQ(two.newArea, one.newArea) << "case " << c;
  }
}

// The DSF built straight from the records must be byte for byte the DSF that converting the new
// text gives, for every kind of line the copy meets and makes: kept and split triangles, area-edge
// pieces, new patches, water, strips and fans, objects, polygons and roads, raster layers, a copy
// in two parts, and overlay mode.
TEST(BuildNewDsf, GivesTheBytesOfTheConvertedText) {
  struct Case {
    const char* name;
    int extraLines;
    bool raster;
    std::size_t linesForTwoParts;
    bool overlays;
    bool coverWater;
    bool refused;  // the stages' normals left as they are: the converter refuses a vertex
  };
  const std::size_t one = static_cast<std::size_t>(-1);
  const Case cases[] = {
      {"terrain only", 0, false, one, false, false, false},
      {"objects, polygons and roads", 300, false, one, false, false, false},
      {"elevation raster", 300, true, one, false, true, false},
      {"in two parts", 300, false, 1, false, false, false},
      {"overlays", 300, false, one, true, false, false},
      {"a vertex refused", 300, false, 1, false, false, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    SceneryJob job = NewDsfFixture::Job();
    job.Version = XPlaneVersion::V11;
    job.UseOverlays = c.overlays;
    job.CoverWater = c.coverWater;
    NewDsfFixture f(dir, job);
    SyntheticTileOptions options;
    options.west = 0;
    options.south = 0;
    options.cellsPerSide = 12;
    options.extraLines = c.extraLines;
    if (c.raster) {
      options.rasterFile = (dir.path() / "src.txt.elevation.raw").string();
      options.rasterSize = 65;
      std::ofstream raster(options.rasterFile, std::ios::binary);
      WriteSyntheticElevationRaster(raster, options);
    }
    std::ostringstream text;
    WriteSyntheticTile(text, options);
    f.run.DsfTextLines = DsfText(text.str());
    CutForThreeByTwoImages(f, 0);
    // The vertices on the area's side that these stages alone leave without normals.
    for (auto& group : f.run.mesh.FinalGoodTris) {
      for (VertexRecord& v : group) {
        for (const int n : {kNormalX, kNormalZ}) {
          if (!c.refused && v.Number(n) == -9999.0) v.SetComputed(n, 0.0);
        }
      }
    }
    const EdgePointIndex near = FindNewTerrainNearCuts(f.run).vertices;
    const std::string textPath = dir.str() + "/new.txt";
    const NewDsfTextCopy written = WriteNewDsfText(f.run, textPath, c.linesForTwoParts, near);
    if (c.refused) {
      // The same message, naming the same line.
      std::string messages[2];
      try {
        dsflib::TextFileToDsfBytes(textPath);
      } catch (const dsflib::DsfError& e) {
        messages[0] = e.what();
      }
      try {
        BuildNewDsf(f.run, textPath, c.linesForTwoParts, near);
      } catch (const dsflib::DsfError& e) {
        messages[1] = e.what();
      }
      EXPECT_NE(messages[0], "");
      EXPECT_EQ(messages[1], messages[0]);
      continue;
    }
    const std::string converted = dsflib::TextFileToDsfBytes(textPath);
    const NewDsfBuild built =
        BuildNewDsf(f.run, dir.str() + "/unwritten.txt", c.linesForTwoParts, near);
    EXPECT_TRUE(dsflib::WriteDsf(built.dsf) == converted) << c.name;
    EXPECT_EQ(built.copy.sourceArea, written.sourceArea) << c.name;
    EXPECT_EQ(built.copy.newArea, written.newArea) << c.name;
    EXPECT_EQ(built.copy.corners.kept, written.corners.kept) << c.name;
    EXPECT_FALSE(fs::exists(dir.str() + "/unwritten.txt")) << c.name;
    if (c.raster) {
      EXPECT_FALSE(built.dsf.rasters.empty());
    }
  }
}

// Where the copy gives the new text settings lines that the source's do not foretell (here a
// comment naming the creation agent, which the copy turns into a property line), the DSF cannot be
// built from the lines, though the text converts; WriteNewDsf then writes and converts the text.
TEST(BuildNewDsf, RefusesSettingsTheSourceDoesNotForetell) {
  TempDir dir;
  SceneryJob job = NewDsfFixture::Job();
  job.Version = XPlaneVersion::V11;
  NewDsfFixture f(dir, job);
  std::string text = SyntheticTileText(6, 0);
  text.insert(text.find("TERRAIN_DEF"), "# sim/creation_agent in a comment\n");
  f.run.DsfTextLines = DsfText(text);
  CutForThreeByTwoImages(f, 0);
  for (auto& group : f.run.mesh.FinalGoodTris) {
    for (VertexRecord& v : group) {
      for (const int n : {kNormalX, kNormalZ}) {
        if (v.Number(n) == -9999.0) v.SetComputed(n, 0.0);
      }
    }
  }
  const EdgePointIndex near = FindNewTerrainNearCuts(f.run).vertices;
  EXPECT_THROW(BuildNewDsf(f.run, dir.str() + "/new.txt", 1, near), dsflib::DsfError);
  const std::string textPath = dir.str() + "/new.txt";
  WriteNewDsfText(f.run, textPath, 1, near);
  EXPECT_NO_THROW(dsflib::TextFileToDsfBytes(textPath));
}

TEST(MeshCheckMessage, SaysWhetherTheAreasMatch) {
  EXPECT_EQ(MeshCheckMessage("1", 1.0, 1.0 + 1e-12),
            "Mesh check for DSF 1: the new terrain covers the same area as the source "
            "(1.000000000 square degrees); no T-junctions added");
  EXPECT_EQ(MeshCheckMessage("2", 1.0, 0.999, {3, 2, 0, {}}),
            "Mesh check for DSF 2: the new terrain covers 0.999000000 square degrees, the source "
            "1.000000000; they differ by -0.001000000000 square degrees (a hole or an overlap); "
            "no T-junctions added");
  EXPECT_EQ(MeshCheckMessage("3", 1.0, 1.0, {1, 5, 4, {-88.5, 33.25}}),
            "Mesh check for DSF 3: the new terrain covers the same area as the source "
            "(1.000000000 square degrees); T-junctions: 1 in the source, 5 in the new text, 4 "
            "added, the first at -88.500000000 33.250000000");
}

// A T-junction the new text adds is counted and placed; one the source has already is not added,
// and one far from the changes (the same in both texts) counts in both. On the area's side, the
// search keeps to the cut lines; lifted off it, the pieces meet no cut line, and the whole
// neighbourhood of the changes is searched.
TEST(CheckTJunctions, CountsBothTextsAndTheAddedOnes) {
  for (const double dy : {0.0, 3.0}) {
    TempDir dir;
    NewDsfFixture f(dir);
    const auto lift = [dy](std::vector<Point2> points) {
      for (Point2& p : points) p.y += dy;
      return points;
    };
    // The source: two squares side by side, the left one with a vertex (1, 1) on its right edge
    // (a T-junction against the right square's edge (1, 0)-(1, 2)); far beyond the area, one more
    // T-junction at (101, 1).
    TerrainCorners c;
    const std::vector<Point2> source =
        lift({{0, 0}, {0, 2},   {1, 1},   {0, 0},   {1, 1},   {1, 0},   {0, 2},
              {1, 2}, {1, 1},   {1, 0},   {1, 2},   {2, 2},   {1, 0},   {2, 2},
              {2, 0}, {100, 0}, {100, 2}, {101, 1}, {101, 0}, {101, 2}, {102, 1}});
    c.source.assign(source.begin(), source.end());
    c.kept = {1, 1, 1, 0, 0, 1, 1};
    // The right square is replaced by pieces that keep its left edge (the source's T-junction),
    // and a new patch puts a vertex (2, 1) inside their right edge (2, 2)-(2, 0).
    c.pieces = lift({{1, 0}, {1, 2}, {1.5, 2}, {1, 0}, {1.5, 2}, {2, 2}, {1, 0}, {2, 2}, {2, 0}});
    f.run.mesh.FinalGoodTris = {{Vertex(2, 1 + dy), Vertex(3, dy), Vertex(2, dy)}};
    TJunctionCheck check = CheckTJunctions(f.run, c);
    EXPECT_EQ(check.source, 2u) << dy;
    EXPECT_EQ(check.fresh, 3u) << dy;
    EXPECT_EQ(check.added, 1u) << dy;
    EXPECT_EQ(check.firstAdded, (Point2{2, 1 + dy}));

    // Without the patch nothing is added, and the counts are not needed.
    f.run.mesh.FinalGoodTris = {{Vertex(2, dy), Vertex(3, dy), Vertex(3, 1 + dy)}};
    check = CheckTJunctions(f.run, c);
    EXPECT_EQ(check.added, 0u) << dy;
    const std::string line = MeshCheckMessage("1", 1, 1, check);
    EXPECT_EQ(line.substr(line.size() - 22), "; no T-junctions added");
  }
}

TEST(WriteNewDsf, MeshCheckCountsKeptPiecesAndNewPatches) {
  TempDir dir;
  NewDsfFixture f(dir);
  // One triangle crossing the east side: half of it is replaced, the inside half is an image's.
  f.run.DsfTextLines = DsfText(
      "TERRAIN_DEF a.ter\nBEGIN_PATCH 1 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n"
      "PATCH_VERTEX 8 0 1 0 0\nPATCH_VERTEX 8 4 1 0 0\nPATCH_VERTEX 12 0 1 0 0\n"
      "END_PRIMITIVE\nEND_PATCH\n# Result code: 0\n");
  WalkDsfTerrain(f.run);
  f.run.mesh.GoodEdgeTris = {{Vertex(10, 0), Vertex(10, 2), Vertex(12, 0)}};
  f.run.mesh.FinalGoodTris = {
      {Vertex(8, 0), Vertex(8, 4), Vertex(10, 2), Vertex(8, 0), Vertex(10, 2), Vertex(10, 0)}};
  WriteNewDsf(f.run);
  EXPECT_EQ(f.report.Texts()[f.report.Texts().size() - 3],
            "Mesh check for DSF 1: the new terrain covers the same area as the source "
            "(8.000000000 square degrees); no T-junctions added");
}

// A T-junction added by the new patches is reported with the counts of the whole texts, also of
// the terrain far from the area that the copy does not keep positions of.
TEST(WriteNewDsf, MeshCheckCountsTheWholeTextsWhenTJunctionsAreAdded) {
  TempDir dir;
  NewDsfFixture f(dir);
  f.run.DsfTextLines = DsfText(
      "TERRAIN_DEF a.ter\nBEGIN_PATCH 0 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n"
      "PATCH_VERTEX 1 0 1 0 0\nPATCH_VERTEX 1 4 1 0 0\nPATCH_VERTEX 3 4 1 0 0\n"
      "PATCH_VERTEX 1 0 1 0 0\nPATCH_VERTEX 3 4 1 0 0\nPATCH_VERTEX 3 0 1 0 0\n"
      "PATCH_VERTEX 100 0 1 0 0\nPATCH_VERTEX 100 2 1 0 0\nPATCH_VERTEX 101 1 1 0 0\n"
      "PATCH_VERTEX 101 0 1 0 0\nPATCH_VERTEX 101 2 1 0 0\nPATCH_VERTEX 102 1 1 0 0\n"
      "END_PRIMITIVE\nEND_PATCH\n# Result code: 0\n");
  f.run.job.CoverWater = true;  // terrain 0 goes to the images too
  WalkDsfTerrain(f.run);
  // The square 1..3 × 0..4 cut badly: (2, 2) lies inside the first triangle's long edge.
  f.run.mesh.FinalGoodTris = {{Vertex(1, 0), Vertex(1, 4), Vertex(3, 0), Vertex(1, 4), Vertex(3, 4),
                               Vertex(2, 2), Vertex(2, 2), Vertex(3, 4), Vertex(3, 0)}};
  WriteNewDsf(f.run);
  const std::string line = f.report.Texts()[f.report.Texts().size() - 3];
  const std::string end =
      "; T-junctions: 1 in the source, 2 in the new text, 1 added, the first at 2.000000000 "
      "2.000000000";
  ASSERT_GE(line.size(), end.size()) << line;
  EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
}

// Source triangles the new text keeps beside the new terrain take the new vertices that lie
// inside their edges: water inside the area left uncovered, and land touching the area from
// outside. Overlays change no mesh, so nothing is split then.
TEST(WriteNewDsf, KeptTrianglesTakeTheNewVerticesOnTheirEdges) {
  for (const bool overlays : {false, true}) {
    TempDir dir;
    SceneryJob job = NewDsfFixture::Job();
    job.UseOverlays = overlays;
    NewDsfFixture f(dir, job);
    f.run.grid =
        ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, 0, 10, 0, 10, 1, 2);
    // Land squares 1..3 and 8..10 × 3..7 go to the two images, cut at latitude 5; water beside
    // the first and land outside the area beside the second keep an edge through the cut's vertex.
    f.run.DsfTextLines = DsfText(
        "TERRAIN_DEF terrain_Water\nTERRAIN_DEF a.ter\n"
        "BEGIN_PATCH 0 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n"
        "PATCH_VERTEX 3 3 0 0 0\nPATCH_VERTEX 3 7 0 0 0\nPATCH_VERTEX 6 3 0 0 0\n"
        "END_PRIMITIVE\nEND_PATCH\n"
        "BEGIN_PATCH 1 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n"
        "PATCH_VERTEX 1 3 9 0 0\nPATCH_VERTEX 1 7 9 0 0\nPATCH_VERTEX 3 7 9 0 0\n"
        "PATCH_VERTEX 1 3 9 0 0\nPATCH_VERTEX 3 7 9 0 0\nPATCH_VERTEX 3 3 9 0 0\n"
        "PATCH_VERTEX 8 3 9 0 0\nPATCH_VERTEX 8 7 9 0 0\nPATCH_VERTEX 10 7 9 0 0\n"
        "PATCH_VERTEX 8 3 9 0 0\nPATCH_VERTEX 10 7 9 0 0\nPATCH_VERTEX 10 3 9 0 0\n"
        "PATCH_VERTEX 10 3 9 0 0\nPATCH_VERTEX 10 7 9 0 0\nPATCH_VERTEX 12 5 9 0 0\n"
        "END_PRIMITIVE\nEND_PATCH\n# Result code: 0\n");
    WalkDsfTerrain(f.run);
    VertexList pieces;
    for (const double west : {1.0, 8.0}) {
      const double east = west + 2;
      for (const double south : {3.0, 5.0}) {
        const double north = south + 2;
        pieces.insert(pieces.end(),
                      {Vertex(west, south, 9), Vertex(west, north, 9), Vertex(east, north, 9),
                       Vertex(west, south, 9), Vertex(east, north, 9), Vertex(east, south, 9)});
      }
    }
    f.run.mesh.FinalGoodTris = {pieces};
    WriteNewDsf(f.run);
    const auto lines = CrLfLines(ReadFile(f.base + ".newdsf.txt"));
    const auto has = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The water's edge 3,3-3,7 and the outside triangle's edge 10,3-10,7 are split at latitude 5.
    EXPECT_EQ(has("PATCH_VERTEX 3.000000000 5.000000000 0.000000000 0.000000000 0.000000000"),
              !overlays);
    EXPECT_EQ(has("PATCH_VERTEX 10.000000000 5.000000000 9.000000000 0.000000000 0.000000000"),
              !overlays);
    if (!overlays) {
      EXPECT_EQ(f.report.Texts()[f.report.Texts().size() - 3],
                "Mesh check for DSF 1: the new terrain covers the same area as the source "
                "(26.000000000 square degrees); no T-junctions added");
    }
  }
}

// The run's worker count shares out the stages, the new patches and, from `linesForTwoParts`
// lines on, the copy of the text: 1, 3 and 8 workers must write the same files and report the
// same log lines and progress resets.
TEST(WriteNewDsf, SameResultFor1_3And8Workers) {
  const std::string text = SyntheticTileText(12);
  std::string one;
  for (int workers : {1, 3, 8}) {
    TempDir dir;
    testing::ScopedWorkingFolder cwd(dir.path());  // the stages' debug files
    RunFlags flags = NewDsfFixture::Debug();
    flags.Workers = workers;
    NewDsfFixture f(dir, NewDsfFixture::Job(), flags);
    f.run.DsfTextLines = DsfText(text);
    CutForThreeByTwoImages(f, 0);
    ASSERT_FALSE(f.run.mesh.GoodEdgeTris.empty());
    EXPECT_EQ(WriteNewDsfText(f.run, dir.str() + "/probe.txt", 1).inTwoParts, workers > 1);
    WriteNewDsf(f.run, 1);
    std::string result = ReadFile(f.base + ".newdsf.txt") + ReadFile(f.base + ".dsf");
    // The progress bar steps with the time the converter takes, too: the count is left out.
    const std::string transcript = f.report.Transcript();
    result += transcript.substr(0, transcript.rfind('\n', transcript.size() - 2) + 1);
    for (const std::string& file : f.run.PackageFiles) result += file + "\n";
    for (const std::string& name : testing::Listing(fs::path(f.base).parent_path())) {
      result += name + "\n";  // no side files left
    }
    for (std::size_t at = 0; (at = result.find(dir.str(), at)) != std::string::npos;) {
      result.replace(at, dir.str().size(), "<dir>");
    }
    if (workers == 1) {
      one = result;
    } else {
      EXPECT_TRUE(result == one) << workers << " workers";
    }
  }
}

}  // namespace
}  // namespace veltrana
