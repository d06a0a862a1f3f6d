/*
 * Checks how a triangle that sticks out of a rectangular area is cut into clockwise triangles
 * covering just its outside part. The first tests call the geometry directly: shapes the case
 * table serves must give exact triangles, and other shapes must still be covered in full. The
 * later ones send tile text through RunFixture, whose capture fills BadEdgeTris with three slots
 * per triangle, and the correction writes one GoodEdgeTris record for each. The recurring
 * yardstick is a balance: outside pieces plus the inside part must equal the whole triangle's
 * area.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "mesh/area_edge.h"
#include "mesh/clip_triangle.h"
#include "mesh/mesh_test_support.h"
#include "mesh/multi_image.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

using testing::ReadFile;
using testing::RunFixture;
using testing::ScopedWorkingFolder;
using testing::TempDir;

// The fields run west, east, south, north, so this is a 4 by 4 square from (10, 20) to (14, 24).
constexpr Rect kArea{10, 14, 20, 24};

Vertex5 V(Point2 p) {
  return {p.x, p.y, 100, 0.25, -0.5};
}

// Cross product of the two edges leaving a. With north up it is negative for a clockwise triangle
// and zero for points on one line: (0, 0), (0, 2), (2, 0) gives 0 * 0 - 2 * 2 = -4, for an area of
// 2.
double TwiceArea(Point2 a, Point2 b, Point2 c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}
double TwiceArea(const PointTriangle& t) {
  return TwiceArea({t[0].x, t[0].y}, {t[1].x, t[1].y}, {t[2].x, t[2].y});
}

// Area of the triangle's part inside the rectangle, from the cut the images use.
double InsideArea(const Vertex5& a, const Vertex5& b, const Vertex5& c, const Rect& r) {
  const ClipResult in = ClipTriangleInsideRectangle(
      a, b, c, PointRegionCode(a.x, a.y, r), PointRegionCode(b.x, b.y, r),
      PointRegionCode(c.x, c.y, r), r, XPlaneVersion::V11);
  double twice = 0;
  // A triangle and a rectangle overlap in a convex piece, so a fan from polygon[0] covers it
  // without overlap. With noPoint set the loop is skipped and the area is 0.
  for (int i = 1; !in.noPoint && i + 1 < in.polygon.size(); ++i) {
    twice +=
        std::fabs(TwiceArea({in.polygon[0].x, in.polygon[0].y}, {in.polygon[i].x, in.polygon[i].y},
                            {in.polygon[i + 1].x, in.polygon[i + 1].y}));
  }
  return twice / 2;
}

// Overlapping pieces are counted twice and gaps not at all, so either one upsets the area balance.
double PiecesArea(const std::vector<PointTriangle>& pieces) {
  double twice = 0;
  for (const PointTriangle& t : pieces) twice += std::fabs(TwiceArea(t));
  return twice / 2;
}

// One row of the case table: k is the number of area corners in the triangle, n the number of
// points of its outside polygon. The expected triangles are compared point by point, so their
// order and the starting point of each one matter.
struct TableCase {
  const char* name;
  Point2 v1, v2, v3;
  int k;
  int n;
  std::vector<std::array<Point2, 3>> expected;
};

std::ostream& operator<<(std::ostream& os, const TableCase& c) {
  return os << c.name;
}

class CaseTableRow : public ::testing::TestWithParam<TableCase> {};

TEST_P(CaseTableRow, GivesItsTrianglesAndTheyAreTheOutsidePart) {
  const TableCase& c = GetParam();
  const Vertex5 a = V(c.v1), b = V(c.v2), d = V(c.v3);
  const ClipResult poly = ClipTriangleOutsideRectangle(
      a, b, d, PointRegionCode(a.x, a.y, kArea), PointRegionCode(b.x, b.y, kArea),
      PointRegionCode(d.x, d.y, kArea), kArea, XPlaneVersion::V11);
  int k = 0;
  // A corner on the triangle's boundary counts as well: k1_n3_vertex_on_corner has its first
  // vertex at (10, 20) and expects k = 1.
  for (Point2 corner : {Point2{10, 20}, Point2{10, 24}, Point2{14, 20}, Point2{14, 24}}) {
    k += PointInTriangle({a.x, a.y}, {b.x, b.y}, {d.x, d.y}, {corner.x, corner.y});
  }
  EXPECT_EQ(k, c.k);
  EXPECT_EQ(poly.polygon.size(), c.n);

  const auto table = detail::CaseTableTriangles(a, b, d, kArea, XPlaneVersion::V11);
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->size(), c.expected.size());
  for (std::size_t t = 0; t < c.expected.size(); ++t) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR((*table)[t][i].x, c.expected[t][i].x, 1e-9) << "triangle " << t << " point " << i;
      EXPECT_NEAR((*table)[t][i].y, c.expected[t][i].y, 1e-9) << "triangle " << t << " point " << i;
    }
    EXPECT_LT(TwiceArea((*table)[t]), 0) << "clockwise, triangle " << t;
  }
  // Where the table holds, the stage keeps exactly its triangles.
  EXPECT_EQ(OutsideTriangles(a, b, d, kArea, XPlaneVersion::V11), *table);
  // For k0_n3_two_vertices_inside the whole is 4: the outside triangle has base 1 and height 2, so
  // area 1, and the part inside is 3.
  const double whole = std::fabs(TwiceArea(c.v1, c.v2, c.v3)) / 2;
  EXPECT_NEAR(PiecesArea(*table) + InsideArea(a, b, d, kArea), whole, 1e-12 * whole);
}

// Crossings without a short decimal form, found by linear interpolation. For x13 the edge falls 7
// from y = 24 to y = 17 and reaches y = 20 after 4 of them, so x = 7 + 6 * 4 / 7 = 10 + 3 / 7.
const double x13 = 10 + 3.0 / 7;   // (7, 24)-(13, 17) meets the south side
const double y13 = 20 + 4.0 / 3;   // (8, 18)-(11, 23) meets the west side
const double x23 = 10 + 2.0 / 3;   // (8, 18)-(12, 21) meets the south side
const double n1 = 12 - 16.0 / 11;  // (12, 28)-(8, 17) meets the north side
const double n2 = 12 - 16.0 / 13;  // (12, 28)-(8, 15) meets the north side

// In the first row (12, 21) and (12, 23) are inside and (16, 22) lies east of x = 14, so both
// edges to it are cut halfway, at (14, 21.5) and (14, 22.5), and one triangle remains. Row names
// must be unique and use only letters, digits and underscores, because GoogleTest builds the test
// names from them.
INSTANTIATE_TEST_SUITE_P(
    AreaEdge, CaseTableRow,
    ::testing::Values(
        TableCase{"k0_n3_two_vertices_inside",
                  {12, 21},
                  {12, 23},
                  {16, 22},
                  0,
                  3,
                  {{{{16, 22}, {14, 21.5}, {14, 22.5}}}}},
        TableCase{"k0_n4_one_vertex_inside",
                  {12, 22},
                  {16, 21},
                  {16, 23},
                  0,
                  4,
                  {{{{16, 23}, {16, 21}, {14, 21.5}}}, {{{16, 23}, {14, 21.5}, {14, 22.5}}}}},
        TableCase{"k0_n6_west_and_north",
                  {12, 22},
                  {8, 22},
                  {13, 26},
                  0,
                  6,
                  {{{{10.5, 24}, {13, 26}, {12.5, 24}}}, {{{10, 22}, {8, 22}, {10, 23.6}}}}},
        TableCase{"k0_n6_east_and_north",
                  {12, 22},
                  {16, 22},
                  {11, 26},
                  0,
                  6,
                  {{{{14, 23.6}, {16, 22}, {14, 22}}}, {{{11.5, 24}, {11, 26}, {13.5, 24}}}}},
        TableCase{"k0_n7_corner_strip_lone_vertex_north",
                  {8, 17},
                  {8, 15},
                  {12, 28},
                  0,
                  7,
                  {{{{12, 28}, {n2, 24}, {n1, 24}}},
                   {{{10, 22.5}, {10, 21.5}, {8, 15}}},
                   {{{10, 22.5}, {8, 15}, {8, 17}}}}},
        TableCase{"k0_n7_strip_lone_vertex_north",
                  {11, 18},
                  {13, 18},
                  {12, 26},
                  0,
                  7,
                  {{{{12.25, 24}, {11.75, 24}, {12, 26}}},
                   {{{13, 18}, {11, 18}, {11.25, 20}}},
                   {{{13, 18}, {11.25, 20}, {12.75, 20}}}}},
        TableCase{"k1_n3_vertex_on_corner",
                  {10, 20},
                  {7, 22},
                  {12, 22},
                  1,
                  3,
                  {{{{10, 22}, {10, 20}, {7, 22}}}}},
        TableCase{"k1_n4_south_crossed",
                  {8, 18},
                  {12, 21},
                  {11, 23},
                  1,
                  4,
                  {{{{10, 20}, {x23, 20}, {8, 18}}}, {{{10, 20}, {8, 18}, {10, y13}}}}},
        TableCase{"k1_n4_south_not_crossed",
                  {16, 26},
                  {12, 23},
                  {13, 21},
                  1,
                  4,
                  {{{{14, 24}, {16, 26}, {14, 22 + 2.0 / 3}}},
                   {{{14, 24}, {13 + 1.0 / 3, 24}, {16, 26}}}}},
        TableCase{"k1_n5_corner_fan_skips_the_crossings",
                  {11, 21},
                  {12, 17},
                  {7, 22},
                  1,
                  5,
                  {{{{10, 20}, {12, 17}, {7, 22}}},
                   {{{10, 20}, {7, 22}, {10, 21.25}}},
                   {{{10, 20}, {11.25, 20}, {12, 17}}}}},
        TableCase{"k1_n6_south_crossed",
                  {7, 24},
                  {13, 17},
                  {6, 16},
                  1,
                  6,
                  {{{{10, 20}, {x13, 20}, {13, 17}}},
                   {{{10, 20}, {13, 17}, {6, 16}}},
                   {{{10, 20}, {6, 16}, {7, 24}}},
                   {{{10, 20}, {7, 24}, {10, 20.5}}}}},
        TableCase{"k1_n6_south_not_crossed",
                  {17, 20},
                  {11, 27},
                  {18, 28},
                  1,
                  6,
                  {{{{14, 24}, {17, 20}, {14, 23.5}}},
                   {{{14, 24}, {18, 28}, {17, 20}}},
                   {{{14, 24}, {11, 27}, {18, 28}}},
                   {{{14, 24}, {17 - 24.0 / 7, 24}, {11, 27}}}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Points of a piece may only be the triangle's vertices, the area's corners, or points lying
// both on an area side and on a triangle edge (the crossings): nothing new on a shared edge.
bool AllowedPoint(const PolygonPoint& p, const Vertex5 (&v)[3], const Rect& area) {
  // Vertices and corners are compared exactly, since a piece must reuse them unchanged; crossings
  // are computed, so they get a tolerance.
  for (const Vertex5& q : v) {
    if (p.x == q.x && p.y == q.y) return true;
  }
  if ((p.x == area.west || p.x == area.east) && (p.y == area.south || p.y == area.north)) {
    return true;
  }
  const bool onSide = std::fabs(p.x - area.west) < 1e-9 || std::fabs(p.x - area.east) < 1e-9 ||
                      std::fabs(p.y - area.south) < 1e-9 || std::fabs(p.y - area.north) < 1e-9;
  bool onEdge = false;
  for (int e = 0; e < 3; ++e) {
    const Vertex5& a = v[e];
    const Vertex5& b = v[(e + 1) % 3];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Twice the area divided by the edge length is the distance from the edge's line, so this
    // allows 1e-9 however long the edge is.
    onEdge = onEdge || std::fabs(TwiceArea({a.x, a.y}, {b.x, b.y}, {p.x, p.y})) <= 1e-9 * length;
  }
  return onSide && onEdge;
}

TEST(OutsideTriangles, UnlistedConfigurationsAreTriangulatedInFull) {
  struct Case {
    const char* name;
    Point2 v1, v2, v3;
    Rect area;
    // The counts follow from the points. The notch has 3 vertices, 2 corners and 2 crossings, and
    // a polygon of 7 points gives 7 - 2 = 5 triangles. The ring has 3 outer and 4 inner points,
    // and its hole adds 2, so 7 + 2 - 2 = 7.
    std::size_t triangles;
  };
  const Case cases[] = {
      // A narrow area crossing the triangle: two corners inside, a notch in the outside part.
      {"two corners (notch)", {0, 0}, {20, 0}, {10, 15}, {9, 11, -5, 6}, 5},
      // The whole area inside the triangle: a ring around a rectangular hole.
      {"four corners (hole)", {0, 0}, {40, 0}, {12, 60}, kArea, 7},
      // A vertex on the side opposite the cut: the table's quadrilateral would cover the inside.
      {"vertex on the far side", {12, 22}, {14, 23}, {8, 21}, kArea, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vertex5 v[3] = {V(c.v1), V(c.v2), V(c.v3)};
    const auto table = detail::CaseTableTriangles(v[0], v[1], v[2], c.area, XPlaneVersion::V9);
    const std::vector<PointTriangle> pieces =
        OutsideTriangles(v[0], v[1], v[2], c.area, XPlaneVersion::V9);
    EXPECT_EQ(pieces.size(), c.triangles);
    // The table may answer for a shape its triangles do not fit, as with the vertex on the far
    // side. The stage must then drop that answer, so the two results have to differ.
    if (table) {
      EXPECT_NE(*table, pieces);
    }
    const double whole = std::fabs(TwiceArea(c.v1, c.v2, c.v3)) / 2;
    EXPECT_NEAR(PiecesArea(pieces) + InsideArea(v[0], v[1], v[2], c.area), whole, 1e-12 * whole);
    for (const PointTriangle& t : pieces) {
      EXPECT_LT(TwiceArea(t), 0);
      for (const PolygonPoint& p : t) EXPECT_TRUE(AllowedPoint(p, v, c.area)) << p.x << " " << p.y;
    }
  }
  // Without the full triangulation these would lose their outside part: the table lists neither.
  EXPECT_FALSE(detail::CaseTableTriangles(V({0, 0}), V({20, 0}), V({10, 15}), {9, 11, -5, 6},
                                          XPlaneVersion::V9));
  EXPECT_FALSE(
      detail::CaseTableTriangles(V({0, 0}), V({40, 0}), V({12, 60}), kArea, XPlaneVersion::V9));
}

// A tile text of triangle lists, each triangle as three vertex lines.
std::string TriangleText(const std::vector<std::array<const char*, 3>>& triangles) {
  std::string text = "BEGIN_PATCH 1 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n";
  for (const auto& t : triangles) {
    for (const char* v : t) text += std::string("PATCH_VERTEX ") + v + "\n";
  }
  return text + "END_PRIMITIVE\nEND_PATCH\n";
}

std::vector<std::string> SlotTexts(const Run& run, std::size_t record) {
  std::vector<std::string> slots;
  for (const VertexRecord& v : run.mesh.GoodEdgeTris.at(record)) {
    slots.push_back(JoinFields(v, kLon, kT, run.DsfTextLines));
  }
  return slots;
}

TEST(CorrectAreaEdgeTriangles, RecordsHoldTheOutsidePartAsComputedText) {
  TempDir dir;
  // The debug file is looked for under dir.path(), so the working folder is changed before the
  // stage runs.
  ScopedWorkingFolder cwd(dir.path());
  SceneryJob job;
  job.Version = XPlaneVersion::V9;
  RunFlags flags;
  flags.DebugOutputMode = true;
  RunFixture f(kArea, job, flags);
  // Vertex 1 inside, 2 and 3 beyond the east side; then a triangle that needs the full
  // triangulation (it holds the whole area); then the first again.
  const std::array<const char*, 3> east = {"12 22 100 0.1 0.2", "16 21 110 0.3 0.4",
                                           "16 23 130 0.5 0.6"};
  const std::array<const char*, 3> around = {"0 0 10 0 0", "40 0 10 0 0", "12 60 10 0 0"};
  f.Capture(TriangleText({east, around, east}));
  ASSERT_EQ(f.run.mesh.BadEdgeTris.size(), 9u);

  CorrectAreaEdgeTriangles(f.run);

  ASSERT_EQ(f.run.mesh.GoodEdgeTris.size(), 3u);
  // New points take the plane's elevation and the normals of the first kept vertex (vertex 2).
  const std::vector<std::string> expected = {
      "16.000000000 23.000000000 130.000000000 0.500000000 0.600000000 0.000000000 0.000000000",
      "16.000000000 21.000000000 110.000000000 0.300000000 0.400000000 0.000000000 0.000000000",
      "14.000000000 21.500000000 105.000000000 0.300000000 0.400000000 0.000000000 0.000000000",
      "16.000000000 23.000000000 130.000000000 0.500000000 0.600000000 0.000000000 0.000000000",
      "14.000000000 21.500000000 105.000000000 0.300000000 0.400000000 0.000000000 0.000000000",
      "14.000000000 22.500000000 115.000000000 0.300000000 0.400000000 0.000000000 0.000000000"};
  // The point (14, 21.5) lies halfway between elevations 100 and 110, hence 105, and (14, 22.5)
  // halfway between 100 and 130, hence 115.
  EXPECT_EQ(SlotTexts(f.run, 0), expected);
  EXPECT_EQ(SlotTexts(f.run, 2), expected);
  EXPECT_EQ(f.run.mesh.GoodEdgeTris[1].size(), 3u * 7);  // more than four triangles fit a record

  EXPECT_EQ(f.report.Texts(),
            std::vector<std::string>{"Correcting area-edge triangles within DSF 1"});
  EXPECT_TRUE(f.report.lines[0].toStatus);
  EXPECT_EQ(f.report.resets, (std::vector<std::vector<int>>{{0, 99, 1}}));

  // The debug file: one line per used slot, fields 0 to 4.
  const std::string file = ReadFile(dir.path() / "dbg_goodedgetris1.txt");
  std::string lines;
  // Each of the last two fields takes 12 characters, a space and 0.000000000, so cutting 24 leaves
  // fields 0 to 4.
  for (const std::string& slot : SlotTexts(f.run, 0))
    lines += slot.substr(0, slot.size() - 24) + "\r\n";
  EXPECT_EQ(file.substr(0, lines.size()), lines);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 6 + 21 + 6);
}

// Debug output is switched on here, so the empty folder shows that no debug file is created when
// there is nothing to correct.
TEST(CorrectAreaEdgeTriangles, WithoutEdgeTrianglesDoesNothing) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  RunFlags flags;
  flags.DebugOutputMode = true;
  RunFixture f(kArea, {}, flags);
  CorrectAreaEdgeTriangles(f.run);
  EXPECT_TRUE(f.report.lines.empty());
  EXPECT_TRUE(f.report.resets.empty());
  EXPECT_TRUE(f.run.mesh.GoodEdgeTris.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CorrectAreaEdgeTriangles, ProgressStepsEverySthEntry) {
  struct Case {
    int entries;
    int steps;  // (entries - 1) / 100 rounded half to even, at least 1
  };
  // With 151 entries 150 / 100 = 1.5 rounds to a stride of 2, which fits 75 times into 151; with
  // 351 entries 3.5 rounds to 4, giving 87 steps. With 50 entries 0.49 rounds to 0, so the minimum
  // stride of 1 applies and there is one step per entry.
  for (const Case c : {Case{50, 50}, Case{151, 75}, Case{301, 100}, Case{351, 87}}) {
    RunFixture f(kArea);
    const std::array<const char*, 3> t = {"12 22 100 0 0", "16 21 110 0 0", "16 23 130 0 0"};
    f.Capture(TriangleText(std::vector<std::array<const char*, 3>>(c.entries, t)));
    CorrectAreaEdgeTriangles(f.run);
    EXPECT_EQ(f.report.steps, c.steps) << c.entries << " entries";
  }
}

// Every area-edge triangle ends up whole: its outside pieces plus its inside pieces (from the
// image cut) cover it exactly, to within the 9-decimal text of the points.
TEST(CorrectAreaEdgeTriangles, OutsideAndInsidePiecesMakeUpEachTriangle) {
  // The fixed seed makes a failure repeatable with the same standard library; another library's
  // distributions may yield other triangles.
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto text9 = [](double v) { return FormatNumber(v, 1, 9); };
  int checked = 0;
  for (int round = 0; round < 40; ++round) {
    // Narrow areas, wide areas, and image edges a vertex may sit on.
    const double w = round % 2 ? 0.002 + 0.004 * unit(random) : 0.05;
    const double h = round % 3 ? 0.05 : 0.002 + 0.004 * unit(random);
    const Rect area{-88.5, -88.5 + w, 33.7, 33.7 + h};
    const ImageGrid grid = ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear,
                                            area.west, area.east, area.south, area.north, 3, 2);
    std::vector<std::array<std::string, 3>> triangles;
    while (triangles.size() < 60) {
      const double size = 0.003 + 0.04 * unit(random);
      std::array<std::string, 3> t;
      double x[3], y[3];
      for (int i = 0; i < 3; ++i) {
        // Positions are drawn from the area widened by size on each side. Rounding a drawn
        // position to 9 decimals lets the text below carry the same value that TriangleCrossesArea
        // is asked about.
        x[i] = std::nearbyint((area.west - size + (w + 2 * size) * unit(random)) * 1e9) / 1e9;
        y[i] = std::nearbyint((area.south - size + (h + 2 * size) * unit(random)) * 1e9) / 1e9;
        // About one coordinate in ten is then moved onto a side of the area, a place the random
        // draws would hardly ever hit.
        if (unit(random) < 0.1) x[i] = unit(random) < 0.5 ? area.west : area.east;
        if (unit(random) < 0.1) y[i] = unit(random) < 0.5 ? area.south : area.north;
        t[i] = text9(x[i]) + " " + text9(y[i]) + " " + std::to_string(100 + i) + " 0.1 0.2";
      }
      if (TriangleCrossesArea({x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, area))
        triangles.push_back(t);
    }
    for (const auto& t : triangles) {
      // A fresh run for each triangle means that record 0 and NewGoodTris hold pieces of this
      // triangle alone and can be added up.
      RunFixture f(area);
      f.run.grid = grid;
      f.Capture(TriangleText({{t[0].c_str(), t[1].c_str(), t[2].c_str()}}));
      if (f.run.mesh.BadEdgeTris.empty())
        continue;  // lies in the closed area: not an edge triangle
      SortTriangles(f.run);
      CorrectAreaEdgeTriangles(f.run);
      CorrectMultiImageTriangles(f.run);
      // The whole is measured from the captured vertices, not from x and y, so rounding in the
      // input text does not enter the balance.
      const auto& v = f.run.mesh.BadEdgeTris;
      const double whole = std::fabs(testing::TwiceSignedArea(v[0], v[1], v[2])) / 2;
      const double perimeter = testing::Perimeter(v[0], v[1], v[2]);
      double pieces = 0;
      const auto& outside = f.run.mesh.GoodEdgeTris.at(0);
      // Written as k + 2 < size() because size() - 2 would wrap around for an empty record.
      for (std::size_t k = 0; k + 2 < outside.size(); k += 3) {
        // Rounding a point shifts an area by an amount that grows with the edge lengths, so the
        // limits scale with the triangle's perimeter instead of being fixed.
        const double twice = testing::TwiceSignedArea(outside[k], outside[k + 1], outside[k + 2]);
        // Clockwise, unless rounding the points to 9 decimals flipped a sliver.
        EXPECT_LE(twice, 2 * perimeter * 1e-9);
        pieces += std::fabs(twice) / 2;
        const double cx =
            (outside[k].Number(kLon) + outside[k + 1].Number(kLon) + outside[k + 2].Number(kLon)) /
            3;
        const double cy =
            (outside[k].Number(kLat) + outside[k + 1].Number(kLat) + outside[k + 2].Number(kLat)) /
            3;
        // The centroid of a piece outside the area cannot lie strictly inside it. Slivers within
        // the rounding limit are left out, because rounding alone could carry their centroid
        // across a side.
        if (std::fabs(twice) > 2 * perimeter * 1e-9) {
          EXPECT_NE(PointRegionCode(cx, cy, area), kInsideCode);
        }
      }
      for (const auto& group : f.run.mesh.NewGoodTris) {
        for (std::size_t k = 0; k + 2 < group.size(); k += 3) {
          pieces += std::fabs(testing::TwiceSignedArea(group[k], group[k + 1], group[k + 2])) / 2;
        }
      }
      EXPECT_NEAR(pieces, whole, perimeter * 1e-9)
          << t[0] << " / " << t[1] << " / " << t[2] << " in " << area.west << " " << area.east
          << " " << area.south << " " << area.north;
      ++checked;
    }
  }
  // Of the 40 * 60 = 2400 candidates fewer than 400 may be skipped as lying in the closed area, so
  // the test cannot pass by checking next to nothing.
  EXPECT_GT(checked, 2000);
}

}  // namespace
}  // namespace veltrana
