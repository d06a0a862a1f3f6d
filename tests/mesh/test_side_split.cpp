#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "dsf/sort_triangles.h"
#include "mesh/area_edge.h"
#include "mesh/mesh_test_support.h"
#include "mesh/multi_image.h"
#include "mesh/side_split.h"
#include "mesh/t_junctions.h"
#include "support/run_fixture.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

using testing::ReadFile;
using testing::RunFixture;
using testing::ScopedWorkingFolder;
using testing::TempDir;

constexpr Rect kArea{10, 14, 20, 24};

ImageGrid Grid(int columns, int rows, LatitudeSpacing spacing = LatitudeSpacing::Linear) {
  return ComputeImageGrid(CoordinatesBasis::EntireArea, spacing, kArea.west, kArea.east,
                          kArea.south, kArea.north, columns, rows);
}

PolygonPoint P(double x, double y) {
  return {x, y, 100, 0.25, -0.5, 0, 0};
}

std::string Text9(double v) {
  return FormatNumber(v, 1, 9);
}

TEST(SideSplitPointsOf, TakesTheInnerBoundariesAsTheImagesHaveThem) {
  for (const LatitudeSpacing spacing : {LatitudeSpacing::Linear, LatitudeSpacing::Mercator}) {
    const ImageGrid grid = Grid(3, 4, spacing);
    const SideSplitPoints s = SideSplitPointsOf(grid);
    ASSERT_EQ(s.columns.size(), 2u);
    ASSERT_EQ(s.rows.size(), 3u);
    for (int c = 1; c < 3; ++c) {
      EXPECT_EQ(s.columns[c - 1], ImageBounds(grid, c, 0).west);
      EXPECT_EQ(s.columns[c - 1], ImageBounds(grid, c - 1, 3).east);
    }
    for (int r = 1; r < 4; ++r) {
      EXPECT_EQ(s.rows[r - 1], ImageBounds(grid, 2, r).south);
      EXPECT_EQ(s.rows[r - 1], ImageBounds(grid, 0, r - 1).north);
    }
    EXPECT_EQ(s.images.east, ImageBounds(grid, 2, 1).east);
    EXPECT_EQ(s.images.north, ImageBounds(grid, 1, 3).north);
    EXPECT_EQ(s.area, kArea);
  }
  EXPECT_TRUE(SideSplitPointsOf(Grid(1, 1)).empty());
}

TEST(SplitAtSidePoints, FansFromTheOppositeVertexAlongTheEdgeKeepingItsOrder) {
  const SideSplitPoints s = SideSplitPointsOf(Grid(4, 4));
  const Vertex5 source[3] = {{12, 22, 100, 0.1, 0.2}, {8, 26, 300, 0.3, 0.4}, {8, 19, 200, 0, 0}};
  // The outside triangle (B, C, A) with its second edge C→A on the west side from 24 down to 20.5.
  const PointTriangle t = {P(8, 19), P(10, 24), P(10, 20.5)};
  const std::vector<PointTriangle> out = SplitAtSidePoints({t}, s, source, XPlaneVersion::V9);
  ASSERT_EQ(out.size(), 4u);
  const double ys[5] = {24, 23, 22, 21, 20.5};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out[k][0], P(8, 19)) << k;
    EXPECT_EQ(out[k][1].x, 10);
    EXPECT_EQ(out[k][1].y, ys[k]);
    EXPECT_EQ(out[k][2].y, ys[k + 1]);
  }
  // New points: the plane's elevation and the normals of the first vertex outside the area.
  EXPECT_EQ(
      out[1][1].z,
      InterpolatedVertex({12, 22, 100}, {8, 26, 300}, {8, 19, 200}, {10, 23}, XPlaneVersion::V9).z);
  EXPECT_EQ(out[1][1].nx, 0.3);
  EXPECT_EQ(out[1][1].nz, 0.4);
  // An edge off the sides, or one whose points all lie beyond its ends, stays whole.
  const PointTriangle off = {P(8, 19), P(9, 24), P(9, 20.5)};
  const PointTriangle shortEdge = {P(8, 21), P(10, 21.75), P(10, 21.25)};
  EXPECT_EQ(SplitAtSidePoints({off, shortEdge}, s, source, XPlaneVersion::V9).size(), 2u);
}

// The stage's debug file lists the split triangles as it lists the others: every vertex of the
// record, the split points with the rest.
TEST(SplitAtSidePoints, DebugFileListsTheSplitTriangles) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  SceneryJob job;
  job.Version = XPlaneVersion::V9;
  RunFlags flags;
  flags.DebugOutputMode = true;
  RunFixture f(kArea, job, flags);
  f.run.grid = Grid(4, 4);
  f.Capture(
      "BEGIN_PATCH 1 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\nPATCH_VERTEX 12 22 100 0.1 0.2\n"
      "PATCH_VERTEX 8 19.6 110 0.3 0.4\nPATCH_VERTEX 8 24.4 120 0.5 0.6\nEND_PRIMITIVE\n"
      "END_PATCH\n");
  CorrectAreaEdgeTriangles(f.run);
  const VertexList& record = f.run.mesh.GoodEdgeTris.at(0);
  const std::vector<PointTriangle> unsplit =
      OutsideTriangles({12, 22, 100, 0.1, 0.2}, {8, 19.6, 110, 0.3, 0.4}, {8, 24.4, 120, 0.5, 0.6},
                       kArea, XPlaneVersion::V9);
  EXPECT_EQ(record.size(), 3 * (unsplit.size() + 3));  // three points, three more triangles
  const std::string file = ReadFile(dir.path() / "dbg_goodedgetris1.txt");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), static_cast<long>(record.size()));
  for (const char* point :
       {"10.000000000 21.000000000 ", "10.000000000 22.000000000 ", "10.000000000 23.000000000 "}) {
    EXPECT_NE(file.find(point), std::string::npos) << point;
  }
}

struct SeamCase {
  const char* name;
  int columns, rows;
  std::array<const char*, 3> triangle;
  int splitPoints;  // on the outside part's edges along the sides
};

class SideSeam : public ::testing::TestWithParam<SeamCase> {};

// An area-edge triangle with its outside part (GoodEdgeTris) and its image pieces (NewGoodTris):
// they cover it exactly, each piece is clockwise, and the seam holds no T-junction.
TEST_P(SideSeam, PiecesTileTheTriangleWithoutTJunctions) {
  const SeamCase& c = GetParam();
  SceneryJob job;
  job.Version = XPlaneVersion::V11;
  RunFixture f(kArea, job);
  f.run.grid = Grid(c.columns, c.rows);
  const std::string text = "BEGIN_PATCH 1 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\nPATCH_VERTEX " +
                           std::string(c.triangle[0]) + "\nPATCH_VERTEX " + c.triangle[1] +
                           "\nPATCH_VERTEX " + c.triangle[2] + "\nEND_PRIMITIVE\nEND_PATCH\n";
  f.Capture(text);
  ASSERT_EQ(f.run.mesh.BadEdgeTris.size(), 3u);
  SortTriangles(f.run);
  CorrectAreaEdgeTriangles(f.run);
  CorrectMultiImageTriangles(f.run);

  const VertexList& v = f.run.mesh.BadEdgeTris;
  const double whole = std::fabs(testing::TwiceSignedArea(v[0], v[1], v[2])) / 2;
  const double perimeter = testing::Perimeter(v[0], v[1], v[2]);
  std::vector<const VertexList*> lists = {&f.run.mesh.GoodEdgeTris.at(0)};
  for (const VertexList& group : f.run.mesh.NewGoodTris) lists.push_back(&group);
  std::vector<Point2> corners;
  double covered = 0;
  for (const VertexList* list : lists) {
    for (std::size_t k = 0; k + 2 < list->size(); k += 3) {
      const double twice = testing::TwiceSignedArea((*list)[k], (*list)[k + 1], (*list)[k + 2]);
      EXPECT_LT(twice, 0) << "piece " << k / 3 << " of " << JoinFields((*list)[k], 0, 1, {})
                          << " is not clockwise";
      covered += std::fabs(twice) / 2;
      for (int i = 0; i < 3; ++i)
        corners.push_back({(*list)[k + i].Number(kLon), (*list)[k + i].Number(kLat)});
    }
  }
  EXPECT_NEAR(covered, whole, perimeter * 1e-9);
  EXPECT_EQ(FindTJunctions(corners).size(), 0u);

  // The split points are on the sides, and an image piece has each with the same text.
  const SideSplitPoints s = SideSplitPointsOf(f.run.grid);
  int onSides = 0;
  for (const VertexRecord& p : f.run.mesh.GoodEdgeTris[0]) {
    const std::string lon = p.Text(kLon, f.run.DsfTextLines);
    const std::string lat = p.Text(kLat, f.run.DsfTextLines);
    bool split = false;
    for (double r : s.rows)
      split |= lat == Text9(r) && (lon == "10.000000000" || lon == "14.000000000");
    for (double cl : s.columns)
      split |= lon == Text9(cl) && (lat == "20.000000000" || lat == "24.000000000");
    if (!split) continue;
    ++onSides;
    bool shared = false;
    for (const VertexList& group : f.run.mesh.NewGoodTris) {
      for (const VertexRecord& q : group) {
        shared |= q.Text(kLon, f.run.DsfTextLines) == lon &&
                  q.Text(kLat, f.run.DsfTextLines) == lat &&
                  q.Text(kElevation, f.run.DsfTextLines) == p.Text(kElevation, f.run.DsfTextLines);
      }
    }
    EXPECT_TRUE(shared) << lon << " " << lat;
  }
  // Each split point is the corner of two or three outside triangles.
  EXPECT_GE(onSides, 2 * c.splitPoints);
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, SideSeam,
    ::testing::Values(
        // West side, boundaries at 21, 22 and 23: the outside part's edge runs between the
        // crossings of the triangle's edges with the side. (No edge passes through a corner of
        // the images: the cut would give a piece of no area there.)
        SeamCase{"OneBoundary",
                 4,
                 4,
                 {"12 22.3 100 0.1 0.2", "8 21.4 110 0.3 0.4", "8 23 120 0.5 0.6"},
                 1},
        SeamCase{"TwoBoundaries",
                 4,
                 4,
                 {"12 21.7 100 0.1 0.2", "8 20 110 0.3 0.4", "8 23.2 120 0.5 0.6"},
                 2},
        SeamCase{"ThreeBoundaries",
                 4,
                 4,
                 {"12 22 100 0.1 0.2", "8 19.6 110 0.3 0.4", "8 24.4 120 0.5 0.6"},
                 3},
        // Raster elevations take the raster's height at the new points.
        SeamCase{"ThreeBoundariesRaster",
                 4,
                 4,
                 {"12 22 -32768 0.1 0.2", "8 19.6 110 0.3 0.4", "8 24.4 -32768 0.5 0.6"},
                 3},
        // The south-west corner inside the triangle, boundaries on both sides of it.
        SeamCase{"Corner",
                 4,
                 4,
                 {"8.8 18.8 100 0.1 0.2", "8.8 22.4 110 0.3 0.4", "12.6 18.8 120 0.5 0.6"},
                 2},
        // The north-east corner in a 3 × 2 grid, its triangle counter-clockwise in the text.
        SeamCase{"CornerThreeByTwo",
                 3,
                 2,
                 {"15 25 100 0.1 0.2", "9.5 25 110 0.3 0.4", "15 21.2 120 0.5 0.6"},
                 2}),
    [](const ::testing::TestParamInfo<SeamCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace veltrana
