#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "mesh/t_junctions.h"
#include "mesh/mesh_test_support.h"
#include "output/kept_split.h"

namespace veltrana {
namespace {

using testing::VertexAt;

double Area(const Point2* c) {
  return TwiceSignedArea(c[0], c[1], c[2]) / 2;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> lines;  // the kept triangle's three vertex lines
  std::vector<Point2> points;      // new vertices, some of them inside its edges
  std::size_t pieces;
  std::vector<std::string> newLines;  // the lines that give the points inside edges
};

// Kept triangles with new vertices inside one edge, inside two (a corner), none; with real and
// raster elevations and with S and T: the pieces tile the triangle with its winding, take the
// points' texts, and leave no T-junction against the land that has the points.
TEST(KeptTriangleSplitter, PiecesTileTheTriangleAndTakeTheNewVertices) {
  const std::vector<SplitCase> cases = {
      {"two points on the first edge, real elevations",
       {"PATCH_VERTEX 0 0 130 0.1 0.2", "PATCH_VERTEX 0 3 125 0.4 0.5", "PATCH_VERTEX 2 0 126 0 0"},
       {{0, 1}, {0, 2}, {5, 5}},
       3,
       {"PATCH_VERTEX 0.000000000 1.000000000 128.000000000 0.200000000 0.300000000",
        "PATCH_VERTEX 0.000000000 2.000000000 127.000000000 0.300000000 0.400000000"}},
      {"raster elevations stay on the raster",
       {"PATCH_VERTEX 0 0 -32768 0 0", "PATCH_VERTEX 0 3 -32768 0 0", "PATCH_VERTEX 2 0 7 0 0"},
       {{0, 1.5}},
       2,
       {"PATCH_VERTEX 0.000000000 1.500000000 -32768.000000000 0.000000000 0.000000000"}},
      {"a corner: points on the third and the first edge, S and T",
       {"PATCH_VERTEX 0 0 10 0 0 0 0", "PATCH_VERTEX 0 4 10 0 0 0 1",
        "PATCH_VERTEX 4 0 10 0 0 1 0"},
       {{0, 1}, {0, 3}, {2, 0}},
       4,
       {"PATCH_VERTEX 0.000000000 1.000000000 10.000000000 0.000000000 0.000000000 0.000000000 "
        "0.250000000",
        "PATCH_VERTEX 2.000000000 0.000000000 10.000000000 0.000000000 0.000000000 0.500000000 "
        "0.000000000"}},
      {"a point inside the triangle, none on its edges", 
       {"PATCH_VERTEX 0 0 1 0 0", "PATCH_VERTEX 0 4 1 0 0", "PATCH_VERTEX 4 0 1 0 0"},
       {{1, 1}, {0, 4}},
       0,
       {}},
  };
  for (const SplitCase& c : cases) {
    std::string text;
    for (const std::string& line : c.lines) text += line + "\n";
    const DsfText L(text);
    std::vector<VertexList> groups(1);
    for (Point2 p : c.points) groups[0].push_back(VertexAt(p.x, p.y));
    while (groups[0].size() % 3 != 0) groups[0].push_back(groups[0].back());
    EdgePointIndex index;
    index.Add(groups);
    index.Build();
    const KeptTriangleSplitter splitter(L, index, XPlaneVersion::V11);
    const std::size_t lines[3] = {0, 1, 2};
    double x[3], y[3];
    for (int k = 0; k < 3; ++k) {
      x[k] = ParseNumber(Word(L.Line(k), 2));
      y[k] = ParseNumber(Word(L.Line(k), 3));
    }
    std::vector<std::string> out;
    std::vector<Point2> corners;
    const bool split = splitter.Split(lines, x, y, out, corners);
    EXPECT_EQ(split, c.pieces > 0) << c.name;
    ASSERT_EQ(out.size(), 3 * c.pieces) << c.name;
    ASSERT_EQ(corners.size(), out.size()) << c.name;
    if (!split) continue;

    const Point2 source[3] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}};
    double sum = 0;
    for (std::size_t k = 0; k < corners.size(); k += 3) {
      const double a = Area(&corners[k]);
      EXPECT_GT(a * Area(source), 0) << c.name << ": piece " << k / 3 << " turned over";
      sum += a;
    }
    EXPECT_NEAR(sum, Area(source), 1e-12) << c.name;
    for (const std::string& line : c.newLines) {
      EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << c.name << "\n" << line;
    }
    for (const std::string& line : out) {
      EXPECT_EQ(WordCount(line), WordCount(c.lines[0])) << c.name << ": " << line;
    }
    // The land across each split edge has the points as vertices: a fan from the far side.
    std::vector<Point2> mesh = corners;
    for (int e = 0; e < 3; ++e) {
      const Point2 a = source[e], b = source[(e + 1) % 3], apex = source[(e + 2) % 3];
      const Point2 far{a.x + b.x - apex.x, a.y + b.y - apex.y};
      std::vector<const VertexRecord*> on;
      index.PointsOn(a, b, on);
      Point2 last = a;
      for (const VertexRecord* v : on) {
        const Point2 p{v->Number(kLon), v->Number(kLat)};
        mesh.insert(mesh.end(), {far, last, p});
        last = p;
      }
      mesh.insert(mesh.end(), {far, last, b});
    }
    EXPECT_TRUE(FindTJunctions(mesh).empty()) << c.name;
  }
}

}  // namespace
}  // namespace veltrana
