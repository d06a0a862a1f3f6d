#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "mesh/t_junctions.h"

namespace veltrana {
namespace {

using Key = std::tuple<double, double, double, double, double, double>;

Key KeyOf(const TJunction& j) {
  const bool ab = std::tie(j.a.x, j.a.y) < std::tie(j.b.x, j.b.y);
  const Point2 lo = ab ? j.a : j.b;
  const Point2 hi = ab ? j.b : j.a;
  return {j.at.x, j.at.y, lo.x, lo.y, hi.x, hi.y};
}

// Every vertex of every triangle against every edge of every other triangle.
std::set<Key> BruteForce(const std::vector<Point2>& c) {
  std::set<Key> out;
  const std::size_t n = c.size() / 3;
  for (std::size_t t = 0; t < n; ++t) {
    for (int e = 0; e < 3; ++e) {
      const Point2 a = c[3 * t + e];
      const Point2 b = c[3 * t + (e + 1) % 3];
      for (std::size_t u = 0; u < n; ++u) {
        for (int k = 0; k < 3 && u != t; ++k) {
          if (StrictlyInsideEdge(a, b, c[3 * u + k])) out.insert(KeyOf({c[3 * u + k], a, b}));
        }
      }
    }
  }
  return out;
}

TEST(StrictlyInsideEdge, TakesOneBillionthOfTolerance) {
  const Point2 a{1, 1}, b{3, 1};
  EXPECT_TRUE(StrictlyInsideEdge(a, b, {2, 1}));
  EXPECT_TRUE(StrictlyInsideEdge(a, b, {2, 1 + 0.9e-9}));
  EXPECT_FALSE(StrictlyInsideEdge(a, b, {2, 1 + 1.2e-9}));
  EXPECT_FALSE(StrictlyInsideEdge(a, b, a));
  EXPECT_FALSE(StrictlyInsideEdge(a, b, b));
  EXPECT_FALSE(StrictlyInsideEdge(a, b, {3.5, 1}));
  EXPECT_FALSE(StrictlyInsideEdge(a, a, a));
}

TEST(FindTJunctions, FindsAVertexInsideAnotherTrianglesEdgeOnce) {
  // Below the edge (0,0)-(2,0) one triangle, above it two that meet at (1,0); the lower triangle
  // is given twice, so its edge is met twice but counts once.
  const std::vector<Point2> c = {{0, 0}, {1, -1}, {2, 0}, {0, 0}, {1, 0}, {0, 1},
                                 {1, 0}, {2, 0},  {2, 1}, {2, 0}, {0, 0}, {1, -1}};
  const std::vector<TJunction> found = FindTJunctions(c);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].at, (Point2{1, 0}));
  EXPECT_EQ(found[0].a, (Point2{2, 0}));
  EXPECT_EQ(found[0].b, (Point2{0, 0}));
  // Closing the gap with a vertex at (1,0) below as well leaves none.
  const std::vector<Point2> closed = {{0, 0}, {1, -1}, {1, 0}, {1, 0}, {1, -1}, {2, 0},
                                      {0, 0}, {1, 0},  {0, 1}, {1, 0}, {2, 0},  {2, 1}};
  EXPECT_TRUE(FindTJunctions(closed).empty());
  EXPECT_TRUE(FindTJunctions({}).empty());
}

// Small meshes: a grid of squares cut into triangles where some edges get a vertex on one side
// only, and loose triangles on a coarse lattice (many vertices land on other edges, some
// triangles repeat or have no area). The index must find exactly what the plain scan finds.
TEST(FindTJunctions, AgreesWithThePlainScanOnRandomMeshes) {
  std::mt19937_64 random(17);
  int withSome = 0;
  for (int round = 0; round < 60; ++round) {
    std::uniform_int_distribution<int> lattice(0, 8);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point2> c;
    const int n = 2 + round % 5;
    const double h = 0.001 * (1 + round % 3);
    const auto at = [&](int i, int j) { return Point2{-88 + i * h, 33 + j * h}; };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const Point2 p = at(i, j), q = at(i + 1, j), r = at(i + 1, j + 1), s = at(i, j + 1);
        if (unit(random) < 0.3) {
          const Point2 m{(q.x + s.x) / 2, (q.y + s.y) / 2};  // a vertex on the diagonal, one side
          c.insert(c.end(), {p, m, q, p, s, m, q, r, s});
        } else {
          c.insert(c.end(), {p, q, s, q, r, s});
        }
      }
    }
    for (int k = 0; k < 3 * (round % 7); ++k)
      c.push_back({-88 + lattice(random) * h / 2, 33 + lattice(random) * h / 2});
    if (round % 4 == 0 && c.size() >= 3) c.insert(c.end(), c.begin(), c.begin() + 3);
    // The triangles in a random order.
    std::vector<std::array<Point2, 3>> triangles(c.size() / 3);
    for (std::size_t t = 0; t < triangles.size(); ++t)
      triangles[t] = {c[3 * t], c[3 * t + 1], c[3 * t + 2]};
    std::shuffle(triangles.begin(), triangles.end(), random);
    c.clear();
    for (const auto& t : triangles) c.insert(c.end(), t.begin(), t.end());

    const std::vector<TJunction> found = FindTJunctions(c);
    std::set<Key> keys;
    for (const TJunction& j : found) keys.insert(KeyOf(j));
    EXPECT_EQ(keys.size(), found.size()) << "a T-junction listed twice, round " << round;
    EXPECT_EQ(keys, BruteForce(c)) << "round " << round;
    // Shared out among threads, the same list in the same order.
    const std::vector<TJunction> shared = FindTJunctions(c, 3);
    ASSERT_EQ(shared.size(), found.size());
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(KeyOf(shared[i]), KeyOf(found[i]));
    withSome += !found.empty();
  }
  EXPECT_GT(withSome, 30);
}

}  // namespace
}  // namespace veltrana
