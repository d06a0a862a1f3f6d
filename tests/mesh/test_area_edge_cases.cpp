/*
 * Tests the facts gathered about a triangle cut by a rectangular area and the table lookup built
 * on them. An EdgeCut is made first from the vertices and the rectangle, and TableTriangles then
 * works from it to return a list of triangles, or no value when no row fits.
 */
#include <gtest/gtest.h>

#include "mesh/area_edge_cases.h"

namespace veltrana {
namespace {

constexpr Rect kArea{10, 14, 20, 24};

Vertex5 V(Point2 p) {
  return {p.x, p.y, 100, 0.25, -0.5};
}

TEST(EdgeCut, HoldsTheFactsTheTableRowsAreChosenBy) {
  struct Case {
    const char* name;
    Point2 v1, v2, v3;
    // The tens digit places the vertex west, within or east (1, 2, 3) and the units digit south,
    // within or north, so (16, 22) gives 32.
    int code[3];
    // The enclosing triangle leaves these false although it holds all four corners, since none of
    // its edges crosses a side.
    bool west, east, south, north;
    bool e12, e13, e23;
    int k, n;
  };
  const Case cases[] = {
      {"one vertex east",
       {12, 21},
       {12, 23},
       {16, 22},
       {22, 22, 32},
       false,
       true,
       false,
       false,
       false,
       true,
       true,
       0,
       3},
      {"around the south-west corner",
       {12, 22},
       {7, 22},
       {12, 17},
       {22, 12, 21},
       true,
       false,
       true,
       false,
       true,
       true,
       false,
       1,
       5},
      {"enclosing the area",
       {0, 0},
       {40, 0},
       {12, 60},
       {11, 31, 23},
       false,
       false,
       false,
       false,
       false,
       false,
       false,
       4,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EdgeCut cut(V(c.v1), V(c.v2), V(c.v3), kArea, XPlaneVersion::V11);
    EXPECT_EQ(cut.code[0], c.code[0]);
    EXPECT_EQ(cut.code[1], c.code[1]);
    EXPECT_EQ(cut.code[2], c.code[2]);
    EXPECT_EQ(cut.west, c.west);
    EXPECT_EQ(cut.east, c.east);
    EXPECT_EQ(cut.south, c.south);
    EXPECT_EQ(cut.north, c.north);
    EXPECT_EQ(cut.e12, c.e12);
    EXPECT_EQ(cut.e13, c.e13);
    EXPECT_EQ(cut.e23, c.e23);
    EXPECT_EQ(cut.k, c.k);
    EXPECT_EQ(cut.n(), c.n);
  }
}

TEST(TableTriangles, FansFromTheCornerAroundTheRingLeavingOutTheCrossingsEdge) {
  // The outside ring has 5 points: the corner (10, 20), the crossings (12, 20) and (10, 22), and
  // the vertices (12, 17) and (7, 22). A fan from the corner therefore gives 5 - 2 = 3 triangles.
  const EdgeCut cut(V({12, 22}), V({7, 22}), V({12, 17}), kArea, XPlaneVersion::V11);
  const auto table = TableTriangles(cut);
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->size(), 3u);
  for (const PointTriangle& t : *table) {
    EXPECT_EQ(PositionOf(t[0]), (Point2{10, 20}));
    EXPECT_LT(TwiceSignedArea(PositionOf(t[0]), PositionOf(t[1]), PositionOf(t[2])), 0);
    // No triangle runs along the edge from (10, 22) to (12, 20), which bounds the area.
    EXPECT_FALSE(PositionOf(t[1]) == (Point2{10, 22}) && PositionOf(t[2]) == (Point2{12, 20}));
    EXPECT_FALSE(PositionOf(t[1]) == (Point2{12, 20}) && PositionOf(t[2]) == (Point2{10, 22}));
  }
}

// The first triangle holds four corners, the second two: (9, 6) and (11, 6).
TEST(TableTriangles, ListsNoRowForMoreThanOneCorner) {
  EXPECT_FALSE(
      TableTriangles(EdgeCut(V({0, 0}), V({40, 0}), V({12, 60}), kArea, XPlaneVersion::V11)));
  EXPECT_FALSE(TableTriangles(
      EdgeCut(V({0, 0}), V({20, 0}), V({10, 15}), {9, 11, -5, 6}, XPlaneVersion::V11)));
}

}  // namespace
}  // namespace veltrana
