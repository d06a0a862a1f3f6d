#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "mesh/clip_triangle.h"
#include "mesh/multi_image.h"
#include "mesh/t_junctions.h"
#include "platform/large_blocks.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

using testing::ReadFile;
using testing::RunFixture;
using testing::ScopedWorkingFolder;
using testing::TempDir;

// A run whose area [0, 2] x [0, 3] holds a grid of `columns` x `rows` images, with the triangles
// of `vertexLines` (three PATCH_VERTEX argument texts each) captured and sorted.
RunFixture& Prepare(RunFixture& f, int columns, int rows,
                    const std::vector<std::string>& vertexLines, bool debug = false) {
  f.run.grid = ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, 0, 2, 0, 3,
                                columns, rows);
  f.run.flags.DebugOutputMode = false;
  std::string text = "BEGIN_PATCH 1 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n";
  for (const std::string& v : vertexLines) text += "PATCH_VERTEX " + v + "\n";
  f.run.DsfTextLines = DsfText(text + "END_PRIMITIVE\nEND_PATCH\n");
  WalkDsfTerrain(f.run);
  SortTriangles(f.run);
  f.run.flags.DebugOutputMode = debug;
  f.report.lines.clear();
  f.report.resets.clear();
  f.report.steps = 0;
  return f;
}

std::vector<std::string> Texts(const Run& run, const VertexList& group) {
  std::vector<std::string> texts;
  for (const VertexRecord& v : group) texts.push_back(JoinFields(v, kLon, kT, run.DsfTextLines));
  return texts;
}

TEST(CorrectMultiImageTriangles, TriangleInsideOneImageIsPlacedOnceClockwiseFromTheEast) {
  RunFixture f;
  Prepare(f, 2, 3, {"0.2 0.2 5 0.5 0.25", "0.4 0.9 6 0 0", "0.8 0.3 7 -0.125 1"});
  CorrectMultiImageTriangles(f.run);
  const auto& groups = f.run.mesh.NewGoodTris;
  ASSERT_EQ(groups.size(), 6u);
  EXPECT_EQ(
      Texts(f.run, groups[0]),
      (std::vector<std::string>{
          "0.800000000 0.300000000 7.000000000 -0.125000000 1.000000000 0.000000000 0.000000000",
          "0.200000000 0.200000000 5.000000000 0.500000000 0.250000000 0.000000000 0.000000000",
          "0.400000000 0.900000000 6.000000000 0.000000000 0.000000000 0.000000000 0.000000000"}));
  for (std::size_t g = 1; g < groups.size(); ++g) EXPECT_TRUE(groups[g].empty()) << g;
  EXPECT_EQ(f.report.Texts(),
            std::vector<std::string>{"Correcting multi-image triangles within DSF 1"});
  EXPECT_EQ(f.report.resets, (std::vector<std::vector<int>>{{0, 6, 1}}));
  EXPECT_EQ(f.report.steps, 6);
}

TEST(CorrectMultiImageTriangles, TriangleAcrossAnImageEdgeIsCutIntoBothImages) {
  RunFixture f;
  // Crosses x = 1, the edge between images (0, 0) and (1, 0); elevations make a plane.
  Prepare(f, 2, 1, {"0.5 1 10 0.1 0.2", "1.5 1 30 0.1 0.2", "1 2.5 20 0.1 0.2"});
  CorrectMultiImageTriangles(f.run);
  const auto& groups = f.run.mesh.NewGoodTris;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(
      Texts(f.run, groups[0]),
      (std::vector<std::string>{
          "1.000000000 2.500000000 20.000000000 0.100000000 0.200000000 0.000000000 0.000000000",
          "1.000000000 1.000000000 20.000000000 -9999.000000000 -9999.000000000 0.000000000 "
          "0.000000000",
          "0.500000000 1.000000000 10.000000000 0.100000000 0.200000000 0.000000000 0.000000000"}));
  EXPECT_EQ(
      Texts(f.run, groups[1]),
      (std::vector<std::string>{
          "1.500000000 1.000000000 30.000000000 0.100000000 0.200000000 0.000000000 0.000000000",
          "1.000000000 1.000000000 20.000000000 -9999.000000000 -9999.000000000 0.000000000 "
          "0.000000000",
          "1.000000000 2.500000000 20.000000000 0.100000000 0.200000000 0.000000000 0.000000000"}));
}

TEST(CorrectMultiImageTriangles, TouchingAnImageAtAnEdgeOrVertexGivesItNothing) {
  RunFixture f;
  // Along the edge x = 1 from the west, and touching image (1, 0) at one vertex.
  Prepare(f, 2, 1,
          {"1 0.5 1 0 0", "0.5 0.5 1 0 0", "1 1.5 1 0 0",  //
           "0.5 2 1 0 0", "1 2 1 0 0", "0.5 2.5 1 0 0"});
  CorrectMultiImageTriangles(f.run);
  EXPECT_EQ(f.run.mesh.NewGoodTris[0].size(), 6u);
  EXPECT_TRUE(f.run.mesh.NewGoodTris[1].empty());
}

// Two triangles share an edge that passes image corner (1, 1) closer than the text's last
// decimal: it crosses the column line 3.75e-10 south of the corner (the corner itself once
// written) and the row line 3e-9 east of it. Written as text, every piece must still meet its
// neighbours at vertices; a fan of the south-eastern piece from its point on the row line laid a
// flat triangle along that line, and the cut's order of that piece folded over itself.
TEST(CorrectMultiImageTriangles, AnEdgePassingACornerWithinTheLastDecimalAddsNoTJunction) {
  RunFixture f;
  Prepare(f, 4, 6,
          {"0.200000003 0.9 1 0 0", "1.800000003 1.1 1 0 0", "0.2 1.8 1 0 0",  //
           "1.800000003 1.1 1 0 0", "0.200000003 0.9 1 0 0", "1.8 0.2 1 0 0"});
  CorrectMultiImageTriangles(f.run);
  std::vector<Point2> corners;
  for (const VertexList& group : f.run.mesh.NewGoodTris) {
    for (const VertexRecord& v : group) {
      corners.push_back({ParseNumber(JoinFields(v, kLon, kLon, f.run.DsfTextLines)),
                         ParseNumber(JoinFields(v, kLat, kLat, f.run.DsfTextLines))});
    }
  }
  ASSERT_GT(corners.size(), 12u);
  const std::vector<TJunction> found = FindTJunctions(corners);
  EXPECT_TRUE(found.empty()) << found.size() << " T-junctions, the first at "
                             << FormatNumber(found.empty() ? 0 : found[0].at.x, 1, 9);
}

TEST(CorrectMultiImageTriangles, DebugFileHasEveryHeaderInGridOrder) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  RunFixture f;
  Prepare(f, 2, 3, {"1.2 0.2 5 0 0", "1.4 0.9 5 0 0", "1.8 0.3 5 0 0"}, true);
  CorrectMultiImageTriangles(f.run);
  const std::string vertex = " 5.000000000 0.000000000 0.000000000 0.000000000 0.000000000 \r\n";
  EXPECT_EQ(ReadFile(dir.path() / "dbg_newgoodtris1.txt"),
            "Image 1 1     \r\n"
            "Image 2 1     \r\n"
            "1.800000000 0.300000000" +
                vertex + "1.200000000 0.200000000" + vertex + "1.400000000 0.900000000" + vertex +
                "Image 1 2     \r\n"
                "Image 2 2     \r\n"
                "Image 1 3     \r\n"
                "Image 2 3     \r\n");
}

TEST(CorrectMultiImageTriangles, WithoutTrianglesDoesNothing) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  RunFixture f;
  Prepare(f, 2, 2, {}, true);
  CorrectMultiImageTriangles(f.run);
  EXPECT_TRUE(f.report.lines.empty());
  EXPECT_TRUE(f.report.resets.empty());
  EXPECT_TRUE(f.run.mesh.NewGoodTris.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The shortcut for a triangle strictly inside an image must agree with the full cut.
TEST(CutKeepsWholeTriangle, AgreesWithTheFullCut) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const Rect rects[] = {
      {-88.5, -88.375, 33.5, 33.625}, {0.0, 0.25, -0.125, 0.125}, {1e-9, 0.5, -0.5, -1e-9}};
  int shortcuts = 0;
  for (int i = 0; i < 200000; ++i) {
    const Rect& r = rects[i % 3];
    const double w = r.east - r.west;
    const double h = r.north - r.south;
    Vertex5 v[3];
    for (Vertex5& p : v) {
      // Mostly well inside, sometimes on or near an edge, sometimes collinear with another.
      p.x = std::nearbyint((r.west + w * (-0.05 + 1.1 * unit(random))) * 1e9) / 1e9;
      p.y = std::nearbyint((r.south + h * (-0.05 + 1.1 * unit(random))) * 1e9) / 1e9;
      if (unit(random) < 0.05) p.x = unit(random) < 0.5 ? r.west : 1e-9;
      p.z = unit(random) < 0.02 ? NoPoint : 100;
      p.nx = 0.5;
      p.nz = -0.5;
    }
    if (unit(random) < 0.05) v[2] = {2 * v[1].x - v[0].x, 2 * v[1].y - v[0].y, 1, 0, 0};
    if (unit(random) < 0.02) v[2] = v[0];
    const int code[3] = {PointRegionCode(v[0].x, v[0].y, r), PointRegionCode(v[1].x, v[1].y, r),
                         PointRegionCode(v[2].x, v[2].y, r)};
    if (!detail::CutKeepsWholeTriangle(v[0], v[1], v[2], code, r)) continue;
    ++shortcuts;
    const ClipResult cut = ClipTriangleInsideRectangle(v[0], v[1], v[2], code[0], code[1], code[2],
                                                       r, XPlaneVersion::V11);
    const PolygonPoint own[3] = {{v[0].x, v[0].y, v[0].z, v[0].nx, v[0].nz, 0, 0},
                                 {v[1].x, v[1].y, v[1].z, v[1].nx, v[1].nz, 0, 0},
                                 {v[2].x, v[2].y, v[2].z, v[2].nx, v[2].nz, 0, 0}};
    ASSERT_FALSE(cut.noPoint);
    ASSERT_EQ(cut.polygon, OrderPolygonClockwise(own)) << i;
  }
  EXPECT_GT(shortcuts, 50000);
}

// The images are shared out among the run's workers: 1, 3 and 8 of them (12 images, so that each
// has some) must cut the same pieces, write the same debug file and report the same calls.
TEST(CorrectMultiImageTriangles, SameResultFor1_3And8Workers) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::string> vertices;
  for (int t = 0; t < 1500; ++t) {
    const double x = 0.3 + 1.4 * unit(random);
    const double y = 0.3 + 2.4 * unit(random);
    for (int k = 0; k < 3; ++k) {
      vertices.push_back(FormatNumber(x + 0.6 * unit(random) - 0.3, 1, 9) + " " +
                         FormatNumber(y + 0.6 * unit(random) - 0.3, 1, 9) + " " +
                         FormatNumber(10 + t % 7, 1, 0) + " 0.5 -0.25");
    }
  }
  std::string one;
  for (int workers : {1, 3, 8}) {
    TempDir dir;
    ScopedWorkingFolder cwd(dir.path());
    RunFixture f;
    Prepare(f, 4, 3, vertices, true);
    f.run.flags.Workers = workers;
    ASSERT_GT(f.run.mesh.BadTris.size(), 3u * 500);
    CorrectMultiImageTriangles(f.run);
    std::string result;
    for (const VertexList& group : f.run.mesh.NewGoodTris) {
      for (const std::string& row : Texts(f.run, group)) result += row + "\n";
      result += "--\n";
    }
    result += ReadFile(dir.path() / "dbg_newgoodtris1.txt");
    result += f.report.Transcript();
    if (workers == 1) {
      one = result;
    } else {
      EXPECT_TRUE(result == one) << workers << " workers";
    }
  }
}

// An X-Plane run gives the front of a large triangle list back while the workers cut it, as soon
// as all of them are past it: the pieces are those of a run that keeps the list whole.
TEST(CorrectMultiImageTriangles, GivingTheCutListBackAsItGoesKeepsEveryPiece) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::string> vertices;
  for (int t = 0; t < 40000; ++t) {  // 7.3 MiB of vertices: several 2 MiB spans
    const double x = 0.1 + 1.8 * unit(random);
    const double y = 0.1 + 2.8 * unit(random);
    for (int k = 0; k < 3; ++k) {
      vertices.push_back(FormatNumber(x + 0.2 * unit(random) - 0.1, 1, 9) + " " +
                         FormatNumber(y + 0.2 * unit(random) - 0.1, 1, 9) + " 10 0.5 -0.25");
    }
  }
  std::string whole;
  for (const auto& [mode, workers] :
       std::vector<std::pair<RunMode, int>>{{RunMode::Ac3d, 1}, {RunMode::XPlane, 1},
                                            {RunMode::XPlane, 3}, {RunMode::Batch, 2}}) {
    RunFixture f;
    Prepare(f, 5, 4, vertices);
    f.run.flags.mode = mode;
    f.run.flags.Workers = workers;
    ASSERT_GE(f.run.mesh.BadTris.capacity() * sizeof(VertexRecord), LargeBlockThreshold);
    CorrectMultiImageTriangles(f.run);
    EXPECT_EQ(f.run.mesh.BadTris.empty(), mode != RunMode::Ac3d);
    std::string result;
    for (const VertexList& group : f.run.mesh.NewGoodTris) {
      for (const std::string& row : Texts(f.run, group)) result += row + "\n";
      result += "--\n";
    }
    if (whole.empty()) {
      whole = result;
    } else {
      EXPECT_TRUE(result == whole) << RunModeText(mode) << ", " << workers << " workers";
    }
  }
}

}  // namespace
}  // namespace veltrana
