/*
 * Checks the plane geometry the mesh code builds on: placing points and triangles relative to a
 * rectangle, crossing segments, interpolating elevations and ordering polygon points. Most tests
 * are tables of cases run through one loop, with the case's description or input printed on
 * failure. Comparisons are exact nearly throughout, because the functions promise exact results:
 * sentinel values for "no crossing" or "raster", whole metres with halves rounded to even, and
 * zeros without a minus sign. The inputs are chosen so that the arithmetic leading to a tie or a
 * boundary is itself exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "mesh/geometry.h"

namespace veltrana {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rectangle most tests cut against: x from 1 to 3, y from 10 to 20.
constexpr Rect kRect{1.0, 3.0, 10.0, 20.0};

// The mixed-elevation test below writes -32768 out as a literal, so it is meaningful just as long
// as RasterElevation keeps this value.
TEST(GeometryConstants, HaveTheirDocumentedValues) {
  EXPECT_EQ(NoPoint, -9999.0);
  EXPECT_EQ(RasterElevation, -32768.0);
  EXPECT_EQ(ZeroSnapEpsilon, 1e-9);
}

struct RegionCase {
  double x;
  double y;
  int code;
};

// A code is the sum of an x part and a y part. From west to east the x part is 10, 100, 20, 300,
// 30; from south to north the y part is 1, 30, 2, 60, 3. A point on the west line and the south
// line gives 100 + 30 = 130, and one strictly inside gives 20 + 2 = 22.
TEST(GeometryPointRegionCode, CodesEveryPositionAroundTheRectangle) {
  // x: 0 west, 1 on the west line, 2 between, 3 on the east line, 4 east.
  // y: 5 south, 10 on the south line, 15 between, 20 on the north line, 25 north.
  const std::vector<RegionCase> cases = {
      {0, 5, 11},  {0, 10, 40},  {0, 15, 12},  {0, 20, 70},  {0, 25, 13},
      {1, 5, 101}, {1, 10, 130}, {1, 15, 102}, {1, 20, 160}, {1, 25, 103},
      {2, 5, 21},  {2, 10, 50},  {2, 15, 22},  {2, 20, 80},  {2, 25, 23},
      {3, 5, 301}, {3, 10, 330}, {3, 15, 302}, {3, 20, 360}, {3, 25, 303},
      {4, 5, 31},  {4, 10, 60},  {4, 15, 32},  {4, 20, 90},  {4, 25, 33},
  };
  for (const RegionCase& c : cases) {
    EXPECT_EQ(PointRegionCode(c.x, c.y, kRect), c.code) << "at (" << c.x << ", " << c.y << ")";
  }
}

// There is no tolerance: moving 1e-12 east of the west line turns 102 into 22, and moving 1e-12
// north of the north line on the east side turns 360 into 303.
TEST(GeometryPointRegionCode, ComparesExactly) {
  EXPECT_EQ(PointRegionCode(1.0 + 1e-12, 15.0, kRect), 22);
  EXPECT_EQ(PointRegionCode(1.0 + 1e-12, 10.0, kRect), 50);
  EXPECT_EQ(PointRegionCode(1.0 - 1e-12, 15.0, kRect), 12);
  EXPECT_EQ(PointRegionCode(2.0, 20.0 - 1e-12, kRect), 22);
  EXPECT_EQ(PointRegionCode(3.0, 20.0 + 1e-12, kRect), 303);
}

// Comparisons with NaN are false, so the coordinate ends up in the last region, east (30) or north
// (3). That gives 30 + 2 = 32 and 20 + 3 = 23.
TEST(GeometryPointRegionCode, PutsNotANumberOutsideToTheNorthEast) {
  EXPECT_EQ(PointRegionCode(kNaN, 15.0, kRect), 32);
  EXPECT_EQ(PointRegionCode(2.0, kNaN, kRect), 23);
}

TEST(GeometryIsBoundaryCode, AcceptsExactlyTheEightBoundaryCodes) {
  // Four sides (50, 80, 102, 302) and four corners (130, 160, 330, 360). Codes such as 40 or 101
  // lie on a boundary line's extension beyond the rectangle and must be refused.
  const std::vector<int> boundary = {50, 80, 102, 130, 160, 302, 330, 360};
  const std::vector<int> other = {0,  -1, 1,  2,  3,  11, 12,  13,  21,  22,  23,  30,  31,
                                  32, 33, 40, 60, 70, 90, 101, 103, 301, 303, 100, 300, 361};
  for (int code : boundary) EXPECT_TRUE(IsBoundaryCode(code)) << code;
  for (int code : other) EXPECT_FALSE(IsBoundaryCode(code)) << code;
}

struct ClassCase {
  std::array<int, 3> codes;
  int expected;
};

// Classes 2 and 1 mean the triangle does not leave the rectangle. Class 0 means it has a vertex
// inside and one outside, or two vertices on the same boundary part and the third outside. The
// negative classes mean the codes alone show no vertex inside: -1 when some vertex is on the
// boundary, -2 when none is.
TEST(GeometryTriangleRegionClass, ClassifiesInAnyVertexOrder) {
  const std::vector<ClassCase> cases = {
      {{22, 22, 22}, 2},     // all strictly inside
      {{22, 22, 50}, 1},     // inside, one vertex on the boundary
      {{22, 22, 11}, 0},     // one vertex outside
      {{22, 50, 80}, 1},     // inside, two on the boundary
      {{22, 50, 11}, 0},     // one on the boundary, one outside
      {{22, 50, 50}, 1},     // one inside keeps two on the same edge inside
      {{50, 80, 102}, 1},    // all three on the boundary
      {{130, 360, 330}, 1},  // three corners
      {{50, 50, 21}, 0},     // two on the same boundary part
      {{160, 160, 23}, 0},   // two on the same corner
      {{50, 80, 11}, -1},    // on the boundary, different parts
      {{50, 11, 33}, -1},    // one on the boundary
      {{11, 13, 33}, -2},    // nothing inside or on
      {{21, 22, 23}, 0},     // reaches out on both sides though the codes sum to 3 x 22
      {{40, 60, 90}, -2},    // only on the boundary lines' extensions
  };
  for (const ClassCase& c : cases) {
    std::array<int, 3> codes = c.codes;
    // next_permutation reaches all orders only from a sorted start. Equal codes are not tried
    // twice: {22, 22, 50} gives three orders, {22, 22, 22} one.
    std::sort(codes.begin(), codes.end());
    do {
      EXPECT_EQ(TriangleRegionClass(codes[0], codes[1], codes[2]), c.expected)
          << codes[0] << ", " << codes[1] << ", " << codes[2];
    } while (std::next_permutation(codes.begin(), codes.end()));
  }
}

TEST(GeometryPointInTriangle, IncludesVerticesAndEdgesInBothWindings) {
  const std::array<Point2, 3> triangle = {{{0, 0}, {4, 0}, {0, 2}}};
  // The three vertices, the three edge midpoints and one true interior point. (2, 1) lies on the
  // slanted edge, since 2/4 + 1/2 = 1.
  const std::vector<Point2> inside = {{0, 0}, {4, 0}, {0, 2}, {2, 0}, {2, 1}, {0, 1}, {1, 0.5}};
  for (int winding = 0; winding < 2; ++winding) {
    const Point2 a = triangle[0];
    // Swapping the last two vertices reverses the winding, so the sign of the area must not affect
    // the answer.
    const Point2 b = winding == 0 ? triangle[1] : triangle[2];
    const Point2 c = winding == 0 ? triangle[2] : triangle[1];
    for (const Point2& p : inside) {
      EXPECT_TRUE(PointInTriangle({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {p.x, p.y}))
          << "(" << p.x << ", " << p.y << ") winding " << winding;
    }
  }
}

TEST(GeometryPointInTriangle, ExcludesPointsJustOutside) {
  // The edges have no tolerance: 1e-9 beyond one is already outside. (2.001, 1) is just past the
  // slanted edge, as 2.001/4 + 1/2 exceeds 1, and a NaN coordinate must not count as inside.
  const std::vector<Point2> outside = {{-1e-9, 1}, {2, -1e-9}, {2.001, 1}, {5, 0},
                                       {0, 2.5},   {-1, -1},   {kNaN, 0}};
  for (const Point2& p : outside) {
    EXPECT_FALSE(PointInTriangle({0, 0}, {4, 0}, {0, 2}, {p.x, p.y})) << p.x << ", " << p.y;
  }
}

// For a point on the common line all three edge determinants are zero, so it is accepted even
// beyond the vertices, as (5, 5) shows. For (1, 0) the determinants are -1, -1 and 2; the mixed
// signs put it outside. Callers that can meet flat triangles must expect this.
TEST(GeometryPointInTriangle, DegenerateTriangleContainsItsWholeLine) {
  EXPECT_TRUE(PointInTriangle({0, 0}, {1, 1}, {2, 2}, {5, 5}));
  EXPECT_TRUE(PointInTriangle({0, 0}, {1, 1}, {2, 2}, {-3, -3}));
  EXPECT_FALSE(PointInTriangle({0, 0}, {1, 1}, {2, 2}, {1, 0}));
  // Two vertices at one place still leave a line.
  EXPECT_FALSE(PointInTriangle({0, 0}, {0, 0}, {2, 2}, {1, 0}));
  // Three at one place leave every determinant zero: the closed test accepts any point.
  EXPECT_TRUE(PointInTriangle({3, 6}, {3, 6}, {3, 6}, {1, 1}));
}

// The value is the cross product of the two sides leaving the first point: (4, 0) and (0, 2) give
// 4 x 2 - 0 x 0 = 8. The coordinates near 1e6 are exact in binary, so 0.5 x 0.25 = 0.125 can be
// compared without a tolerance.
TEST(GeometryTwiceSignedArea, IsPositiveCounterClockwiseNegativeClockwiseZeroOnALine) {
  EXPECT_EQ(TwiceSignedArea({0, 0}, {4, 0}, {0, 2}), 8.0);
  EXPECT_EQ(TwiceSignedArea({0, 0}, {0, 2}, {4, 0}), -8.0);
  EXPECT_EQ(TwiceSignedArea({1, 1}, {3, 5}, {2, 3}), 0.0);
  // Measured from the first point: far from zero, a small triangle keeps its area.
  EXPECT_EQ(TwiceSignedArea({1e6, 1e6}, {1e6 + 0.5, 1e6}, {1e6, 1e6 + 0.25}), 0.125);
}

// The eight coordinates are the start and end of segment A, then the start and end of segment B,
// each as x, y.
struct SegmentCase {
  const char* what;
  std::array<double, 8> coordinates;
  Point2 expected;
};

// A crossing counts if it lies strictly between the ends of both segments. Touching, overlapping
// and parallel segments all return NoPoint in both coordinates, so a caller cannot tell these
// cases apart. In the NaN row A becomes (0, -1) to (0, 1), which crosses B at the origin.
TEST(GeometrySegmentIntersection, ReturnsOnlyProperCrossings) {
  const Point2 none{NoPoint, NoPoint};
  const std::vector<SegmentCase> cases = {
      {"proper crossing", {0.5, -1, 0.5, 1, 0, 0, 1, 0}, {0.5, 0}},
      {"crossing in the other argument order", {0, 0, 1, 0, 0.5, -1, 0.5, 1}, {0.5, 0}},
      {"oblique crossing", {0, 0, 4, 4, 0, 4, 4, 0}, {2, 2}},
      {"crossing at the end of segment B", {0, 0, 1, 0, 1, -1, 1, 1}, none},
      {"crossing at the start of segment A", {1, 0, 2, 0, 1, -1, 1, 1}, none},
      {"touching at shared end points", {0, 0, 1, 1, 1, 1, 2, 0}, none},
      {"parallel", {0, 0, 1, 0, 0, 1, 1, 1}, none},
      {"collinear and overlapping", {0, 0, 2, 0, 1, 0, 3, 0}, none},
      {"lines cross beyond segment A", {0, 0, 1, 0, 2, -1, 2, 1}, none},
      {"lines cross beyond segment B", {0, 0, 4, 0, 2, 1, 2, 3}, none},
      {"zero-length segment", {1, 1, 1, 1, 0, 0, 2, 2}, none},
      {"not a number counts as zero", {kNaN, -1, 0, 1, -1, 0, 1, 0}, {0, 0}},
  };
  for (const SegmentCase& c : cases) {
    const auto& v = c.coordinates;
    const Point2 p = SegmentIntersection({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]});
    EXPECT_EQ(p, c.expected) << c.what << ": got (" << p.x << ", " << p.y << ")";
  }
}

TEST(GeometrySegmentIntersection, SnapsTinyCoordinatesToZero) {
  // A runs along y = s across B on the y axis; the crossing takes A's (snapped) y.
  const Point2 snapped = SegmentIntersection({-1, 5e-10}, {1, 5e-10}, {0, -1}, {0, 1});
  // The limit belongs to the snapped range: 1e-9 becomes 0 while 2e-9 is kept, as the checks below
  // show.
  EXPECT_EQ(snapped, (Point2{0.0, 0.0}));
  // Zero and minus zero compare equal, so the sign has to be checked separately.
  EXPECT_FALSE(std::signbit(snapped.y));
  EXPECT_EQ(SegmentIntersection({-1, -5e-10}, {1, -5e-10}, {0, -1}, {0, 1}), (Point2{0.0, 0.0}));
  EXPECT_EQ(SegmentIntersection({-1, 1e-9}, {1, 1e-9}, {0, -1}, {0, 1}), (Point2{0.0, 0.0}));
  EXPECT_EQ(SegmentIntersection({-1, 2e-9}, {1, 2e-9}, {0, -1}, {0, 1}), (Point2{0.0, 2e-9}));
  // Snapping A's x end to 0 puts the crossing at B's end point: no longer a proper crossing.
  EXPECT_EQ(SegmentIntersection({5e-10, -1}, {5e-10, 1}, {0, 0}, {1, 0}),
            (Point2{NoPoint, NoPoint}));
  // At 2e-9 nothing is snapped, and the crossing lies just inside B's start, so it is proper
  // again.
  EXPECT_EQ(SegmentIntersection({2e-9, -1}, {2e-9, 1}, {0, 0}, {1, 0}), (Point2{2e-9, 0.0}));
}

TEST(GeometrySegmentIntersection, TreatsATinyDeterminantAsParallel) {
  // Two crossing segments 2e-5 long: the determinant is 4e-10, below the snap.
  EXPECT_EQ(
      SegmentIntersection({10, 10}, {10.00002, 10}, {10.00001, 9.99999}, {10.00001, 10.00001}),
      (Point2{NoPoint, NoPoint}));
  // Ten times longer, the segments have a determinant of 2e-4 x 2e-4 = 4e-8, above the limit, and
  // the crossing is found.
  const Point2 p =
      SegmentIntersection({10, 10}, {10.0002, 10}, {10.0001, 9.9999}, {10.0001, 10.0001});
  // x carries rounding from the division and needs a tolerance; A is horizontal, so y comes back
  // exactly.
  EXPECT_NEAR(p.x, 10.0001, 1e-12);
  EXPECT_EQ(p.y, 10.0);
}

// Keeps the expected results of the two partial tests apart, so that a failure shows which of them
// is wrong; the combined test is expected to be their "or".
struct TriangleCase {
  const char* what;
  std::array<double, 6> vertices;
  bool crossesRectangle;
  bool cornerStrictlyInside;
};

// Against the rectangle x 0..4, y 0..4.
TEST(GeometryTriangleCrossesArea, SeparatesCrossingTouchingAndEnclosing) {
  const Rect square{0, 4, 0, 4};
  // Neither partial test is enough alone. A triangle around the whole area has no edge meeting a
  // side, so just the corner test sees it. The strip case has no corner inside, so just the
  // crossing test sees it. The edge through (0, 4) and (4, 0) meets the sides at corners, which is
  // no proper crossing, but corner (4, 4) is strictly inside. A triangle wholly within the area
  // gives false for both: the question is whether the area's boundary cuts it, not whether they
  // overlap.
  const std::vector<TriangleCase> cases = {
      {"one vertex inside, two beyond the east side", {2, 2, 6, 1, 6, 3}, true, false},
      {"wholly inside", {1, 1, 3, 1, 2, 3}, false, false},
      {"inside with vertices on the boundary", {0, 0, 4, 0, 2, 4}, false, false},
      {"wholly outside", {5, 5, 7, 5, 6, 7}, false, false},
      {"vertex on a corner, edges running outside", {4, 4, 6, 4, 4, 6}, false, false},
      {"vertex on a side, edges running outside", {4, 2, 6, 1, 6, 3}, false, false},
      {"edge lying along a side", {0, 0, 4, 0, 2, -2}, false, false},
      {"edge longer than the side it lies along", {-1, 0, 5, 0, 2, -2}, false, false},
      {"strip of the area through a triangle", {2, 6, 1, -2, 3, -2}, true, false},
      {"area corner poking into a triangle", {2, 5, 5, 2, 7, 7}, true, true},
      {"encloses the whole area", {-10, -10, 20, -10, -10, 20}, false, true},
      {"diagonal edge through two corners", {0, 0, 4, 4, -4, 8}, false, true},
      {"edge through two corners, from outside", {-2, 6, 6, -2, 9, 9}, false, true},
      {"corner on an edge, triangle outside", {2, 6, 6, 2, 8, 8}, false, false},
  };
  for (const TriangleCase& c : cases) {
    const auto& v = c.vertices;
    EXPECT_EQ(TriangleCrossesRectangle({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, square),
              c.crossesRectangle)
        << c.what;
    EXPECT_EQ(AreaCornerStrictlyInsideTriangle({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, square),
              c.cornerStrictlyInside)
        << c.what;
    EXPECT_EQ(TriangleCrossesArea({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, square),
              c.crossesRectangle || c.cornerStrictlyInside)
        << c.what;
    // The vertex order must not matter.
    EXPECT_EQ(TriangleCrossesArea({v[4], v[5]}, {v[2], v[3]}, {v[0], v[1]}, square),
              c.crossesRectangle || c.cornerStrictlyInside)
        << c.what << " (reversed)";
  }
}

// True when at least one vertex is raster and at least one is not. The row of zeros makes sure
// that elevation 0 is taken as a real height and not as a missing one.
TEST(GeometryHasMixedElevations, IsTrueForOneOrTwoRealElevations) {
  EXPECT_TRUE(HasMixedElevations(-32768, -32768, 12));
  EXPECT_TRUE(HasMixedElevations(12, -32768, -32768));
  EXPECT_TRUE(HasMixedElevations(-32768, 5, 12));
  EXPECT_FALSE(HasMixedElevations(-32768, -32768, -32768));
  EXPECT_FALSE(HasMixedElevations(1, 2, 3));
  EXPECT_FALSE(HasMixedElevations(0, 0, 0));
}

// The expected value is the elevation alone; the x and y of the result must equal the point passed
// in, whatever the triangle.
struct VertexCase {
  const char* what;
  std::array<double, 9> triangle;  // x, y, z of vertex 1, 2, 3
  Point2 point;
  XPlaneVersion version;
  double expected;
};

constexpr double R = RasterElevation;

TEST(GeometryInterpolatedVertex, GivesWholeMetresByVersion) {
  using V = XPlaneVersion;
  // Integer corners keep the plane arithmetic exact, so the halves below are true ties.
  const std::array<double, 9> plane = {0, 0, 10.25, 2, 0, 21.5, 0, 2, 30.5};
  const std::array<double, 9> gentle = {0, 0, 10, 2, 0, 10, 0, 2, 11};  // z = 10 + y/2
  const std::array<double, 9> shore = {0, 0, R, 3, 0, 100, 0, 3, 200};  // vertex 1 raster
  const std::array<double, 9> twoRaster = {0, 0, R, 3, 0, R, 0, 3, 200};
  const std::array<double, 9> allRaster = {0, 0, R, 3, 0, R, 0, 3, R};
  // Versions 8 and 9 use the plane through all three vertices, raster value included: at the
  // centre of shore that is (-32768 + 100 + 200) / 3 = -10822.67, so -10823. Versions 10 and 11 do
  // so just when no vertex is raster. Otherwise they interpolate along the edge between two real
  // vertices and return the raster value for points off it. At (1, 2), a third of the way from 200
  // to 100, that gives 166.67, so 167. With a single real vertex there is no such edge, and even
  // that vertex's position stays raster.
  const std::vector<VertexCase> cases = {
      {"vertex 1, rounded down", plane, {0, 0}, V::V8, 10},
      {"vertex 2, tie to even up", plane, {2, 0}, V::V9, 22},
      {"vertex 3, tie to even down", plane, {0, 2}, V::V11, 30},
      {"plane tie 10.5 goes to 10", gentle, {0, 1}, V::V10, 10},
      {"plane 10.75 goes to 11", gentle, {0, 1.5}, V::V10, 11},
      {"centroid of 10, 10, 11", {0, 0, 10, 3, 0, 10, 0, 3, 11}, {1, 1}, V::V8, 10},
      {"shore, 10/11: halfway along the real edge", shore, {1.5, 1.5}, V::V10, 150},
      {"shore, 10/11: a third from vertex 3", shore, {1, 2}, V::V11, 167},
      {"shore, 10/11: at vertex 2", shore, {3, 0}, V::V11, 100},
      {"shore, 10/11: inside", shore, {1, 1}, V::V10, R},
      {"shore, 10/11: on an edge to the raster vertex", shore, {1.5, 0}, V::V11, R},
      {"shore, 8/9: the plane, raster value and all", shore, {1, 1}, V::V9, -10823},
      {"shore, 8/9: halfway along the real edge", shore, {1.5, 1.5}, V::V8, 150},
      {"one real vertex, 10/11: even at that vertex", twoRaster, {0, 3}, V::V10, R},
      {"all raster, 10/11", allRaster, {1, 1}, V::V11, R},
      {"all raster, 8/9: the flat plane", allRaster, {1, 1}, V::V8, R},
      {"collinear vertices have no plane", {0, 0, 5, 1, 1, 7, 2, 2, 9}, {1, 1}, V::V8, 0},
      {"not a number counts as zero", {0, 0, kNaN, 2, 0, 10, 0, 2, 10}, {0, 0}, V::V8, 0},
  };
  for (const VertexCase& c : cases) {
    const auto& t = c.triangle;
    const Point3 v = InterpolatedVertex({t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]},
                                        {c.point.x, c.point.y}, c.version);
    EXPECT_EQ(v.z, c.expected) << c.what;
    // Position is passed through unchanged, also when the elevation falls back to the raster value
    // or to 0.
    EXPECT_EQ(v.x, c.point.x) << c.what;
    EXPECT_EQ(v.y, c.point.y) << c.what;
  }
}

TEST(GeometryInterpolatedVertex, ReturnsPositiveZero) {
  // A flat plane at -0.25 rounds to minus zero, which would show up as a signed zero once written
  // as text or inspected bit by bit.
  const Point3 v =
      InterpolatedVertex({0, 0, -0.25}, {1, 0, -0.25}, {0, 1, -0.25}, {0, 0}, XPlaneVersion::V8);
  EXPECT_EQ(v.z, 0.0);
  EXPECT_FALSE(std::signbit(v.z));
}

TEST(GeometryInterpolatedVertex, KeepsThePointUnsnapped) {
  const Point3 v =
      InterpolatedVertex({0, 0, 10}, {2, 0, 10}, {0, 2, 10}, {5e-10, -5e-10}, XPlaneVersion::V11);
  // Both offsets are below the 1e-9 at which SegmentIntersection snaps to zero. Here they must
  // survive, and the point is still given an elevation although its y lies slightly outside the
  // triangle.
  EXPECT_EQ(v, (Point3{5e-10, -5e-10, 10}));
}

// With the edge tried from vertex 3, its elevation 200.7 wins over vertex 2's 100 and rounds to
// 201. The points differ on purpose: even (7, -3), far from the edge, gets this value. In the last
// check vertex 1 is the first end, and 6.5 rounds to the even 6.
TEST(GeometryInterpolatedVertex, ZeroLengthRealEdgeTakesItsFirstNamedEnd) {
  // Vertices 2 and 3 share a position; the real edge is tried as vertex 3 -> vertex 2.
  for (const Point2 p : {Point2{1, 1}, Point2{0.5, 0.5}, Point2{7, -3}}) {
    EXPECT_EQ(
        InterpolatedVertex({0, 0, R}, {1, 1, 100}, {1, 1, 200.7}, {p.x, p.y}, XPlaneVersion::V10).z,
        201)
        << p.x << ", " << p.y;
  }
  // Vertices 1 and 2 share a position: the edge vertex 1 -> vertex 2 comes first.
  EXPECT_EQ(InterpolatedVertex({1, 1, 6.5}, {1, 1, 100}, {0, 0, R}, {1, 1}, XPlaneVersion::V11).z,
            6);
}

struct OnSegmentCase {
  const char* what;
  Point2 point;
  bool expected;
};

// Sideways and lengthwise limits differ. Beside the segment an offset of 5e-7 still counts, but
// past either end there is no allowance: -1e-9 is already rejected.
TEST(GeometryPointOnSegment, AcceptsThePointsOfTheSegment) {
  // Segment (0, 0) -> (1, 0).
  const std::vector<OnSegmentCase> cases = {
      {"start", {0, 0}, true},
      {"end", {1, 0}, true},
      {"middle", {0.5, 0}, true},
      {"within the tolerance", {0.5, 5e-7}, true},
      {"beyond the tolerance", {0.5, 2e-6}, false},
      {"before the start", {-1e-9, 0}, false},
      {"after the end", {1 + 1e-9, 0}, false},
  };
  for (const OnSegmentCase& c : cases) {
    EXPECT_EQ(PointOnSegment({0, 0}, {1, 0}, {c.point.x, c.point.y}), c.expected) << c.what;
  }
}

TEST(GeometryPointOnSegment, ScalesTheToleranceWithTheSegmentLength) {
  // The tolerance bounds the cross product, which grows with the segment's length.
  EXPECT_TRUE(PointOnSegment({0, 0}, {1, 0}, {0.5, 5e-7}));
  // The same offset of 5e-7 now gives a cross product of 10 x 5e-7 = 5e-6, larger than the 2e-6
  // refused on the unit segment. Long edges are thus matched more strictly in distance than short
  // ones.
  EXPECT_FALSE(PointOnSegment({0, 0}, {10, 0}, {5, 5e-7}));
}

// Without a direction the cross product is zero for any point, so a caller gets true even for (50,
// -7) and must rule out zero-length segments itself if that matters.
TEST(GeometryPointOnSegment, ZeroLengthSegmentAcceptsEveryPoint) {
  EXPECT_TRUE(PointOnSegment({2, 3}, {2, 3}, {2, 3}));
  EXPECT_TRUE(PointOnSegment({2, 3}, {2, 3}, {50, -7}));
}

struct AlongEdgeCase {
  const char* what;
  std::array<double, 6> edge;  // ax, ay, az, bx, by, bz
  Point2 point;
  double expected;
};

TEST(GeometryInterpolateAlongEdge, RoundsHalvesToEven) {
  // The share is distance from the first end divided by edge length, with no clamp. (3, 4) is 5
  // away on an edge of length 4, so 100 x 5/4 = 125, beyond both ends; a projection would give 75.
  // Ties go to the even number on both sides of zero: 10.5 to 10, 11.5 to 12, -11.5 to -12. A
  // zero-length edge skips the division and rounds its first elevation.
  const std::vector<AlongEdgeCase> cases = {
      {"start", {0, 0, 10.4, 4, 0, 20}, {0, 0}, 10},
      {"end", {0, 0, 10, 4, 0, 20.6}, {4, 0}, 21},
      {"half of 10 and 11 goes to 10", {0, 0, 10, 4, 0, 11}, {2, 0}, 10},
      {"half of 11 and 12 goes to 12", {0, 0, 11, 4, 0, 12}, {2, 0}, 12},
      {"three quarters", {0, 0, 10, 4, 0, 11}, {3, 0}, 11},
      {"a negative tie", {0, 0, -11, 4, 0, -12}, {2, 0}, -12},
      {"measured from the first end", {0, 0, 0, 0, 5, 100}, {0, 1}, 20},
      {"by distance, not by a projection", {0, 0, 0, 4, 0, 100}, {3, 4}, 125},
      {"zero length takes the first end", {2, 2, 6.5, 2, 2, 100}, {2, 2}, 6},
      {"zero length, point elsewhere", {2, 2, 7.5, 2, 2, 100}, {9, 9}, 8},
  };
  for (const AlongEdgeCase& c : cases) {
    const auto& e = c.edge;
    EXPECT_EQ(InterpolateAlongEdge({e[0], e[1], e[2]}, {e[3], e[4], e[5]}, {c.point.x, c.point.y}),
              c.expected)
        << c.what;
  }
}

TEST(GeometryInterpolateAlongEdge, ReturnsPositiveZero) {
  const double z = InterpolateAlongEdge({0, 0, -0.4}, {1, 0, -0.4}, {0.5, 0});
  EXPECT_EQ(z, 0.0);
  // -0.4 rounds to minus zero, which the comparison above accepts; this check is what demands a
  // positive zero.
  EXPECT_FALSE(std::signbit(z));
}

// The fourth and fifth fields get fixed non-zero values; s and t default to zero, the value
// OrderPolygonClockwise leaves in them.
PolygonPoint At(double x, double y, double z = 0, double s = 0, double t = 0) {
  return {x, y, z, 0.5, -0.5, s, t};
}

// Drops all fields but the position, so the order tests compare sequence alone; the fields have
// their own test below.
std::vector<Point2> Positions(const Polygon& polygon) {
  std::vector<Point2> positions;
  for (const PolygonPoint& p : polygon) positions.push_back({p.x, p.y});
  return positions;
}

TEST(GeometryOrderPolygonClockwise, WalksClockwiseFromTheEasternmostPoint) {
  const std::vector<PolygonPoint> square = {At(0, 0), At(1, 1), At(1, 0), At(0, 1)};
  // From the start (1, 1) the others lie at 270, 225 and 180 degrees; walking clockwise means
  // taking them by falling angle.
  EXPECT_EQ(Positions(OrderPolygonClockwise(square)),
            (std::vector<Point2>{{1, 1}, {1, 0}, {0, 0}, {0, 1}}));

  // A counter-clockwise triangle comes back clockwise.
  const std::vector<PolygonPoint> triangle = {At(3, 1), At(2, 3), At(1, 1)};
  EXPECT_EQ(Positions(OrderPolygonClockwise(triangle)),
            (std::vector<Point2>{{3, 1}, {1, 1}, {2, 3}}));

  // Both neighbours of the start lie north-west of it.
  const std::vector<PolygonPoint> kite = {At(0, 0), At(-1, 2), At(-3, 1), At(-2, -2)};
  // Seen from (0, 0) the other points lie at about 225, 162 and 117 degrees, again in falling
  // order. Input order plays no part.
  EXPECT_EQ(Positions(OrderPolygonClockwise(kite)),
            (std::vector<Point2>{{0, 0}, {-2, -2}, {-3, 1}, {-1, 2}}));
}

TEST(GeometryOrderPolygonClockwise, BreaksTiesByNorthThenByDistance) {
  // Start: the larger y among the easternmost.
  const std::vector<PolygonPoint> column = {At(2, 0), At(2, 3), At(0, 1)};
  EXPECT_EQ(Positions(OrderPolygonClockwise(column)),
            (std::vector<Point2>{{2, 3}, {2, 0}, {0, 1}}));
  // (1, 0) and (0, 0) lie due west of the start: the nearer one comes first.
  const std::vector<PolygonPoint> ray = {At(0, 0), At(1, -1), At(1, 0), At(2, 0)};
  // (1, -1) lies at 225 degrees and comes before the two points at 180 degrees, where distance
  // decides.
  EXPECT_EQ(Positions(OrderPolygonClockwise(ray)),
            (std::vector<Point2>{{2, 0}, {1, -1}, {1, 0}, {0, 0}}));
}

TEST(GeometryOrderPolygonClockwise, KeepsFieldsZeroToFourAndClearsST) {
  // All seven fields are filled with distinct values, so a field that is swapped, lost or left
  // uncleared shows up when whole points are compared.
  const std::vector<PolygonPoint> points = {
      {0, 0, 7, 0.1, 0.2, 0.3, 0.4}, {1, 0, 8, 0.5, 0.6, 0.7, 0.8}, {0, 1, 9, 0.9, 1.0, 1.1, 1.2}};
  const Polygon ordered = OrderPolygonClockwise(points);
  ASSERT_EQ(ordered.size(), 3);
  EXPECT_EQ(ordered[0], (PolygonPoint{1, 0, 8, 0.5, 0.6, 0, 0}));
  EXPECT_EQ(ordered[1], (PolygonPoint{0, 0, 7, 0.1, 0.2, 0, 0}));
  EXPECT_EQ(ordered[2], (PolygonPoint{0, 1, 9, 0.9, 1.0, 0, 0}));
}

TEST(GeometryOrderPolygonClockwise, KeepsAPointAtTheStartPositionLast) {
  // z numbers the input points. The first and third share the start position; a point at distance
  // zero has no direction to sort by, so it goes to the end. It is kept, not merged: four points
  // go in and four come out.
  const std::vector<PolygonPoint> points = {At(1, 1, 1), At(0, 0, 2), At(1, 1, 3), At(1, 0, 4)};
  const Polygon ordered = OrderPolygonClockwise(points);
  ASSERT_EQ(ordered.size(), 4);
  EXPECT_EQ(ordered[0].z, 1);
  EXPECT_EQ(ordered[1].z, 4);
  EXPECT_EQ(ordered[2].z, 2);
  EXPECT_EQ(ordered[3].z, 3);
}

TEST(GeometryPolygon, RefusesMoreThanItsCapacity) {
  Polygon polygon;
  // Filling up to the capacity must succeed; the next point must throw and not be dropped
  // silently.
  for (int i = 0; i < Polygon::capacity(); ++i) polygon.push_back(At(i, 0));
  EXPECT_THROW(polygon.push_back(At(0, 0)), std::length_error);
  // Parentheses build capacity + 1 copies of one point. Ordering has to refuse the input as well,
  // since its result could not hold all the points.
  const std::vector<PolygonPoint> tooMany(Polygon::capacity() + 1, At(0, 0));
  EXPECT_THROW(OrderPolygonClockwise(tooMany), std::length_error);
}

}  // namespace
}  // namespace veltrana
