#include <gtest/gtest.h>

#include <cmath>

#include "mesh/outside_part.h"

namespace veltrana {
namespace {

constexpr Rect kArea{10, 14, 20, 24};

Vertex5 V(Point2 p) {
  return {p.x, p.y, 100, 0.25, -0.5};
}

double TwiceArea(const PointTriangle& t) {
  return TwiceSignedArea(PositionOf(t[0]), PositionOf(t[1]), PositionOf(t[2]));
}

TEST(OutsidePartTriangles, RingAroundAnAreaInsideTheTriangleCoversTheRest) {
  const Point2 a{0, 0}, b{40, 0}, c{12, 60};
  const std::vector<PointTriangle> pieces =
      OutsidePartTriangles(EdgeCut(V(a), V(b), V(c), kArea, XPlaneVersion::V11));
  ASSERT_FALSE(pieces.empty());
  double twice = 0;
  for (const PointTriangle& t : pieces) {
    EXPECT_LT(TwiceArea(t), 0) << "clockwise";
    twice -= TwiceArea(t);
    const Point2 centre{(t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3};
    EXPECT_NE(PointRegionCode(centre.x, centre.y, kArea), kInsideCode);
  }
  const double whole = std::fabs(TwiceSignedArea(a, b, c));
  const double area = 2 * (kArea.east - kArea.west) * (kArea.north - kArea.south);
  EXPECT_NEAR(twice, whole - area, 1e-9 * whole);
}

TEST(OutsidePartTriangles, GivesNothingWithoutAnOutsidePart) {
  struct Case {
    const char* name;
    Point2 v1, v2, v3;
  };
  const Case cases[] = {
      {"inside the area", {11, 21}, {13, 21}, {12, 23}},
      {"no area", {0, 0}, {12, 22}, {24, 44}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(
        OutsidePartTriangles(EdgeCut(V(c.v1), V(c.v2), V(c.v3), kArea, XPlaneVersion::V11)).empty())
        << c.name;
  }
}

}  // namespace
}  // namespace veltrana
