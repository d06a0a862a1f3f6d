#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "mesh/clip_triangle.h"

namespace veltrana {
namespace {

constexpr double R = RasterElevation;
constexpr double N = NoPoint;
constexpr Rect kSquare{0, 4, 0, 4};

ClipResult Clip(const Vertex5& a, const Vertex5& b, const Vertex5& c, const Rect& rect,
                bool keepInside, XPlaneVersion version = XPlaneVersion::V11) {
  return (keepInside ? ClipTriangleInsideRectangle : ClipTriangleOutsideRectangle)(
      a, b, c, PointRegionCode(a.x, a.y, rect), PointRegionCode(b.x, b.y, rect),
      PointRegionCode(c.x, c.y, rect), rect, version);
}

PolygonPoint Kept(const Vertex5& v) {
  return {v.x, v.y, v.z, v.nx, v.nz, 0, 0};
}

std::vector<PolygonPoint> Points(const ClipResult& result) {
  return {result.polygon.begin(), result.polygon.end()};
}

// Twice the signed area; negative for clockwise with north up. Measured from `origin` so that
// far-from-zero coordinates (degrees of a real tile) lose no precision.
double TwiceSignedArea(const std::vector<Point2>& ring, Point2 origin = {0, 0}) {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Point2 a{ring[i].x - origin.x, ring[i].y - origin.y};
    const Point2 b{ring[(i + 1) % ring.size()].x - origin.x,
                   ring[(i + 1) % ring.size()].y - origin.y};
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

std::vector<Point2> Ring(const Polygon& polygon) {
  std::vector<Point2> ring;
  for (const PolygonPoint& p : polygon) ring.push_back({p.x, p.y});
  return ring;
}

TEST(ClipTriangleInside, TriangleWhollyInsideComesBackClockwiseWithItsOwnValues) {
  const Vertex5 v1{1, 1, 10, 0.1, 0.2};
  const Vertex5 v2{3, 1, 20, 0.3, 0.4};
  const Vertex5 v3{2, 3, 30, 0.5, 0.6};
  const ClipResult inside = Clip(v1, v2, v3, kSquare, true);
  ASSERT_FALSE(inside.noPoint);
  EXPECT_EQ(Points(inside), (std::vector<PolygonPoint>{Kept(v2), Kept(v1), Kept(v3)}));
  EXPECT_EQ(inside.keptVertexCount, 3);

  // Nothing lies outside.
  EXPECT_TRUE(Clip(v1, v2, v3, kSquare, false).noPoint);
}

TEST(ClipTriangleInside, TriangleWithVerticesOnTheBoundaryIsTheTriangleItself) {
  // Two vertices on corners (their corner points are duplicates), one on the north side.
  const Vertex5 v1{0, 0, 1, 0.1, 0.1};
  const Vertex5 v2{4, 0, 2, 0.2, 0.2};
  const Vertex5 v3{2, 4, 3, 0.3, 0.3};
  const ClipResult inside = Clip(v1, v2, v3, kSquare, true);
  ASSERT_FALSE(inside.noPoint);
  EXPECT_EQ(Points(inside), (std::vector<PolygonPoint>{Kept(v2), Kept(v1), Kept(v3)}));
  EXPECT_EQ(inside.cornerCount, 0);
}

TEST(ClipTriangleInside, TriangleOutsideOrTouchingGivesNoPoint) {
  // Far away.
  EXPECT_TRUE(Clip({5, 5, 1, 0, 0}, {7, 5, 1, 0, 0}, {6, 7, 1, 0, 0}, kSquare, true).noPoint);
  // One vertex on the east side, the rest outside: a single candidate.
  EXPECT_TRUE(Clip({4, 2, 1, 0, 0}, {6, 1, 1, 0, 0}, {6, 3, 1, 0, 0}, kSquare, true).noPoint);
  // A vertex on a corner, edges along the boundary lines' extensions.
  EXPECT_TRUE(Clip({4, 4, 1, 0, 0}, {6, 4, 1, 0, 0}, {4, 6, 1, 0, 0}, kSquare, true).noPoint);
  // An edge lying along the south side: two vertices and two corner duplicates.
  EXPECT_TRUE(Clip({0, 0, 1, 0, 0}, {4, 0, 1, 0, 0}, {2, -2, 1, 0, 0}, kSquare, true).noPoint);
}

TEST(ClipTriangleInside, TriangleHoldingTheRectangleGivesItsCornersOnThePlane) {
  // Elevation plane z = x + 2y + 30.
  const Vertex5 v1{-10, -10, 0, 0.1, 0.2};
  const Vertex5 v2{20, -10, 30, 0.3, 0.4};
  const Vertex5 v3{-10, 20, 60, 0.5, 0.6};
  const ClipResult inside = Clip(v1, v2, v3, kSquare, true);
  ASSERT_FALSE(inside.noPoint);
  EXPECT_EQ(Points(inside), (std::vector<PolygonPoint>{{4, 4, 42, N, N, 0, 0},
                                                       {4, 0, 34, N, N, 0, 0},
                                                       {0, 0, 30, N, N, 0, 0},
                                                       {0, 4, 38, N, N, 0, 0}}));
  EXPECT_EQ(inside.cornerCount, 4);
}

TEST(ClipTriangleOutside, TriangleHoldingTheRectangleListsVerticesThenCorners) {
  const Vertex5 v1{-10, -10, 0, 0.1, 0.2};
  const Vertex5 v2{20, -10, 30, 0.3, 0.4};
  const Vertex5 v3{-10, 20, 60, 0.5, 0.6};
  const ClipResult outside = Clip(v1, v2, v3, kSquare, false);
  ASSERT_FALSE(outside.noPoint);
  // Corners south-west, north-west, south-east, north-east, with vertex 1's normals.
  EXPECT_EQ(Points(outside), (std::vector<PolygonPoint>{Kept(v1),
                                                        Kept(v2),
                                                        Kept(v3),
                                                        {0, 0, 30, 0.1, 0.2, 0, 0},
                                                        {0, 4, 38, 0.1, 0.2, 0, 0},
                                                        {4, 0, 34, 0.1, 0.2, 0, 0},
                                                        {4, 4, 42, 0.1, 0.2, 0, 0}}));
  EXPECT_EQ(outside.keptVertexCount, 3);
  EXPECT_EQ(outside.crossingCount, 0);
  EXPECT_EQ(outside.cornerCount, 4);
}

TEST(ClipTriangleOutside, TriangleWhollyOutsideIsAllOutside) {
  const Vertex5 v1{5, 5, 1, 0.1, 0.1};
  const Vertex5 v2{7, 5, 2, 0.2, 0.2};
  const Vertex5 v3{6, 7, 3, 0.3, 0.3};
  EXPECT_EQ(Points(Clip(v1, v2, v3, kSquare, false)),
            (std::vector<PolygonPoint>{Kept(v1), Kept(v2), Kept(v3)}));
}

// Vertex 1 inside, vertices 2 and 3 beyond the east side. Elevation plane through 100, 200, 300,
// so each crossing (halfway along its edge) lies halfway between two vertex elevations.
const Vertex5 kEastV1{2, 2, 100, 0.1, 0.2};
const Vertex5 kEastV2{6, 1, 200, 0.3, 0.4};
const Vertex5 kEastV3{6, 3, 300, 0.5, 0.6};

TEST(ClipTriangleInside, OneVertexInsideGivesItAndTwoCrossingsOnThatSide) {
  const ClipResult inside = Clip(kEastV1, kEastV2, kEastV3, kSquare, true);
  ASSERT_FALSE(inside.noPoint);
  EXPECT_EQ(Points(inside),
            (std::vector<PolygonPoint>{
                {4, 2.5, 200, N, N, 0, 0}, {4, 1.5, 150, N, N, 0, 0}, Kept(kEastV1)}));
}

TEST(ClipTriangleOutside, TwoVerticesOutsideGiveThemAndTheCrossingsWithTheirNormals) {
  const ClipResult outside = Clip(kEastV1, kEastV2, kEastV3, kSquare, false);
  ASSERT_FALSE(outside.noPoint);
  EXPECT_EQ(Points(outside), (std::vector<PolygonPoint>{Kept(kEastV2),
                                                        Kept(kEastV3),
                                                        {4, 1.5, 150, 0.3, 0.4, 0, 0},
                                                        {4, 2.5, 200, 0.3, 0.4, 0, 0}}));
  EXPECT_EQ(outside.keptVertexCount, 2);
  EXPECT_EQ(outside.crossingCount, 2);
}

// Vertex 2 inside, vertex 1 beyond the east side, vertex 3 beyond the north side; the edge from
// vertex 1 to vertex 3 cuts the north-east corner off. Elevation plane z = 10x + 100y.
const Vertex5 kCutV1{6, 1, 160, 0.1, 0.2};
const Vertex5 kCutV2{2, 2, 220, 0.3, 0.4};
const Vertex5 kCutV3{1, 6, 610, 0.5, 0.6};

TEST(ClipTriangleOutside, CrossingsFollowEdgesFromTheInsideVertexThenSides) {
  // Edges run 2->1, 2->3, 1->3; sides west, east, south, north.
  const ClipResult outside = Clip(kCutV1, kCutV2, kCutV3, kSquare, false);
  ASSERT_FALSE(outside.noPoint);
  EXPECT_EQ(Points(outside), (std::vector<PolygonPoint>{Kept(kCutV1),
                                                        Kept(kCutV3),
                                                        {4, 1.5, 190, 0.1, 0.2, 0, 0},
                                                        {1.5, 4, 415, 0.1, 0.2, 0, 0},
                                                        {4, 3, 340, 0.1, 0.2, 0, 0},
                                                        {3, 4, 430, 0.1, 0.2, 0, 0}}));
}

TEST(ClipTriangleInside, CornerCutOffGivesAPentagon) {
  const ClipResult inside = Clip(kCutV1, kCutV2, kCutV3, kSquare, true);
  ASSERT_FALSE(inside.noPoint);
  EXPECT_EQ(Points(inside), (std::vector<PolygonPoint>{{4, 3, 340, N, N, 0, 0},
                                                       {4, 1.5, 190, N, N, 0, 0},
                                                       Kept(kCutV2),
                                                       {1.5, 4, 415, N, N, 0, 0},
                                                       {3, 4, 430, N, N, 0, 0}}));
}

TEST(ClipTriangleBothSides, VertexOnACornerWinsOverTheCornerPoint) {
  // Vertex 1 sits on the north-east corner; vertex 3 lies beyond the east side.
  const Vertex5 v1{4, 4, 10, 0.1, 0.2};
  const Vertex5 v2{2, 2, 20, 0.3, 0.4};
  const Vertex5 v3{6, 2, 40, 0.5, 0.6};
  const ClipResult inside = Clip(v1, v2, v3, kSquare, true);
  ASSERT_FALSE(inside.noPoint);
  EXPECT_EQ(Points(inside),
            (std::vector<PolygonPoint>{Kept(v1), {4, 2, 30, N, N, 0, 0}, Kept(v2)}));
  EXPECT_EQ(inside.cornerCount, 0);

  const ClipResult outside = Clip(v1, v2, v3, kSquare, false);
  ASSERT_FALSE(outside.noPoint);
  EXPECT_EQ(Points(outside),
            (std::vector<PolygonPoint>{Kept(v1), Kept(v3), {4, 2, 30, 0.1, 0.2, 0, 0}}));
}

TEST(ClipTriangleInside, EdgeThroughACornerBringsTheCornerNotACrossing) {
  // The edge from vertex 2 to vertex 3 runs through the north-east corner. Plane
  // z = 10x + 20y - 60.
  const Vertex5 v1{2, 2, 0, 0.1, 0.2};
  const Vertex5 v2{6, 2, 40, 0.3, 0.4};
  const Vertex5 v3{2, 6, 80, 0.5, 0.6};
  const ClipResult inside = Clip(v1, v2, v3, kSquare, true);
  ASSERT_FALSE(inside.noPoint);
  EXPECT_EQ(Points(inside),
            (std::vector<PolygonPoint>{
                {4, 4, 60, N, N, 0, 0}, {4, 2, 20, N, N, 0, 0}, Kept(v1), {2, 4, 40, N, N, 0, 0}}));
  EXPECT_EQ(inside.crossingCount, 2);
  EXPECT_EQ(inside.cornerCount, 1);
}

TEST(ClipTriangleOutside, FewerThanThreeDistinctPointsGiveNoPoint) {
  // Two corner vertices and their two corner duplicates: four candidates, two positions.
  const ClipResult outside =
      Clip({0, 0, 1, 0, 0}, {4, 4, 2, 0, 0}, {1, 3, 3, 0, 0}, kSquare, false);
  EXPECT_TRUE(outside.noPoint);
  EXPECT_EQ(outside.polygon.size(), 0);
}

struct ElevationCase {
  XPlaneVersion version;
  double z1;
  double z2;
  double z3;
  double lower;  // at (4, 1.5), halfway along vertex 1 -> vertex 2
  double upper;  // at (4, 2.5), halfway along vertex 1 -> vertex 3
};

TEST(ClipTriangleInside, NewPointElevationsFollowTheVersionRules) {
  using V = XPlaneVersion;
  const std::vector<ElevationCase> cases = {
      {V::V10, R, R, R, R, R},
      {V::V11, R, R, R, R, R},
      {V::V8, R, R, R, R, R},
      // Vertex 1 raster: 8 and 9 take the plane, 10 and 11 the raster (no real edge holds them).
      {V::V9, R, 200, 300, -16284, -16234},
      {V::V10, R, 200, 300, R, R},
      {V::V11, 100, 200, 300, 150, 200},
  };
  for (const ElevationCase& c : cases) {
    Vertex5 v1 = kEastV1, v2 = kEastV2, v3 = kEastV3;
    v1.z = c.z1;
    v2.z = c.z2;
    v3.z = c.z3;
    const ClipResult inside = Clip(v1, v2, v3, kSquare, true, c.version);
    ASSERT_EQ(inside.polygon.size(), 3);
    EXPECT_EQ(inside.polygon[0].z, c.upper) << static_cast<int>(c.version) << " " << c.z1;
    EXPECT_EQ(inside.polygon[1].z, c.lower) << static_cast<int>(c.version) << " " << c.z1;
    EXPECT_EQ(inside.polygon[2].z, c.z1);
  }
}

TEST(ClipTriangleInside, SevenSidedPieceWhenEveryEdgeCutsACorner) {
  // The edges cut off the north-west, north-east and south-east corners (areas 0.5, 0.5, 1.5).
  const ClipResult inside =
      Clip({2, 5, 0, 0, 0}, {5.5, 1.5, 0, 0, 0}, {-5, -2, 0, 0, 0}, kSquare, true);
  ASSERT_FALSE(inside.noPoint);
  EXPECT_EQ(inside.polygon.size(), 7);
  EXPECT_NEAR(-TwiceSignedArea(Ring(inside.polygon)) / 2, 13.5, 1e-12);
}

struct Triangle {
  Vertex5 v[3];
};

// The triangle's intersection with the rectangle, by clipping against each side's half-plane.
std::vector<Point2> SutherlandHodgman(const Triangle& t, const Rect& r) {
  std::vector<Point2> poly = {{t.v[0].x, t.v[0].y}, {t.v[1].x, t.v[1].y}, {t.v[2].x, t.v[2].y}};
  const auto clip = [&](auto inside, auto cross) {
    std::vector<Point2> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point2 a = poly[i];
      const Point2 b = poly[(i + 1) % poly.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) out.push_back(cross(a, b));
    }
    poly = out;
  };
  const auto atX = [](double x) {
    return [x](Point2 a, Point2 b) {
      return Point2{x, a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y)};
    };
  };
  const auto atY = [](double y) {
    return [y](Point2 a, Point2 b) {
      return Point2{a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), y};
    };
  };
  clip([&](Point2 p) { return p.x >= r.west; }, atX(r.west));
  clip([&](Point2 p) { return p.x <= r.east; }, atX(r.east));
  clip([&](Point2 p) { return p.y >= r.south; }, atY(r.south));
  clip([&](Point2 p) { return p.y <= r.north; }, atY(r.north));
  return poly;
}

void CheckInvariants(const Triangle& t, const Rect& r) {
  const ClipResult inside = Clip(t.v[0], t.v[1], t.v[2], r, true);
  const ClipResult outside = Clip(t.v[0], t.v[1], t.v[2], r, false);
  const Point2 origin{r.west, r.south};
  const double triangleArea =
      std::fabs(TwiceSignedArea({{t.v[0].x, t.v[0].y}, {t.v[1].x, t.v[1].y}, {t.v[2].x, t.v[2].y}},
                                origin)) /
      2;
  const double expectedArea = std::fabs(TwiceSignedArea(SutherlandHodgman(t, r), origin)) / 2;
  const double scale = std::max({r.east - r.west, r.north - r.south, 1.0});
  const double tolerance = 1e-12 * scale;
  const double areaTolerance = 1e-9 * triangleArea + 1e-14 * scale * scale;
  const auto describe = [&] {
    std::ostringstream text;
    text.precision(17);
    for (const Vertex5& v : t.v) text << "(" << v.x << ", " << v.y << ") ";
    text << "rect " << r.west << " " << r.east << " " << r.south << " " << r.north;
    return text.str();
  };

  if (inside.noPoint) {
    EXPECT_LE(expectedArea, areaTolerance) << describe();
  } else {
    const std::vector<Point2> ring = Ring(inside.polygon);
    const double twiceArea = TwiceSignedArea(ring, origin);
    EXPECT_NEAR(-twiceArea / 2, expectedArea, areaTolerance) << describe();
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Point2& a = ring[i];
      EXPECT_GE(a.x, r.west - tolerance) << describe();
      EXPECT_LE(a.x, r.east + tolerance) << describe();
      EXPECT_GE(a.y, r.south - tolerance) << describe();
      EXPECT_LE(a.y, r.north + tolerance) << describe();
      // Clockwise and convex: every turn goes right (or straight on).
      const Point2& b = ring[(i + 1) % ring.size()];
      const Point2& c = ring[(i + 2) % ring.size()];
      const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
      EXPECT_LE(turn, 1e-12 * scale * scale) << describe();
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_FALSE(ring[j].x == a.x && ring[j].y == a.y) << describe();
      }
    }
    // Every vertex inside or on the rectangle is in the piece with its own values.
    for (const Vertex5& v : t.v) {
      const int code = PointRegionCode(v.x, v.y, r);
      if (code != kInsideCode && !IsBoundaryCode(code)) continue;
      const bool found = std::any_of(inside.polygon.begin(), inside.polygon.end(),
                                     [&](const PolygonPoint& p) { return p == Kept(v); });
      EXPECT_TRUE(found || triangleArea == 0) << describe();
    }
  }

  // Points the two halves share are bit-identical, elevations included.
  if (!inside.noPoint && !outside.noPoint) {
    for (const PolygonPoint& p : inside.polygon) {
      if (p.nx != NoPoint) continue;  // a vertex of the triangle
      const bool shared = std::any_of(
          outside.polygon.begin(), outside.polygon.end(),
          [&](const PolygonPoint& q) { return q.x == p.x && q.y == p.y && q.z == p.z; });
      EXPECT_TRUE(shared) << describe();
    }
  }
  // Outside points are vertices not strictly inside, or points on the rectangle's boundary.
  for (const PolygonPoint& p : outside.polygon) {
    const bool vertex = std::any_of(std::begin(t.v), std::end(t.v), [&](const Vertex5& v) {
      return v.x == p.x && v.y == p.y && PointRegionCode(v.x, v.y, r) != kInsideCode;
    });
    const bool onBoundary =
        (std::fabs(p.x - r.west) <= tolerance || std::fabs(p.x - r.east) <= tolerance ||
         std::fabs(p.y - r.south) <= tolerance || std::fabs(p.y - r.north) <= tolerance) &&
        p.x >= r.west - tolerance && p.x <= r.east + tolerance && p.y >= r.south - tolerance &&
        p.y <= r.north + tolerance;
    EXPECT_TRUE(vertex || onBoundary) << describe();
  }
}

TEST(ClipTriangleInvariants, RandomTrianglesMatchAnIndependentClip) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> coordinate(-0.5, 1.5);
  std::uniform_real_distribution<double> corner(0.0, 1.0);
  for (int trial = 0; trial < 20000; ++trial) {
    double a = corner(random), b = corner(random), c = corner(random), d = corner(random);
    if (a == b || c == d) continue;
    const Rect r{std::min(a, b), std::max(a, b), std::min(c, d), std::max(c, d)};
    Triangle t;
    for (int i = 0; i < 3; ++i)
      t.v[i] = {coordinate(random), coordinate(random), 100.0 + i, 0.5, 0.1 * i};
    CheckInvariants(t, r);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(ClipTriangleInvariants, GridTrianglesWithTouchingCasesMatchAnIndependentClip) {
  // Whole-number positions put vertices on sides and corners, edges along sides and through
  // corners, all the time.
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> coordinate(0, 6);
  const Rect r{1, 5, 1, 4};
  for (int trial = 0; trial < 20000; ++trial) {
    Triangle t;
    for (int i = 0; i < 3; ++i) {
      t.v[i] = {double(coordinate(random)), double(coordinate(random)), 7.0 + i, 0.5, 0.1 * i};
    }
    // A triangle collapsed to one point contains every point by the closed test (see
    // GeometryPointInTriangle), so its "inside" is the whole rectangle; leave it out here.
    if (t.v[0].x == t.v[1].x && t.v[1].x == t.v[2].x && t.v[0].y == t.v[1].y &&
        t.v[1].y == t.v[2].y) {
      continue;
    }
    CheckInvariants(t, r);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(ClipTriangleInvariants, DegreeScaleTrianglesMatchAnIndependentClip) {
  // Mesh-sized triangles (around a hundredth of a degree) against an image near 47.5 N, 8.5 E.
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> offset(-0.02, 0.02);
  const Rect r{8.5, 8.5125, 47.5, 47.5085};
  for (int trial = 0; trial < 20000; ++trial) {
    const double cx = 8.5 + offset(random) + 0.006, cy = 47.5 + offset(random) + 0.004;
    Triangle t;
    for (int i = 0; i < 3; ++i) {
      t.v[i] = {cx + offset(random) / 2, cy + offset(random) / 2, 420.0 + i, 0.1, 0.1 * i};
    }
    CheckInvariants(t, r);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace veltrana
