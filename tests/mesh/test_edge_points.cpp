#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "mesh/edge_points.h"
#include "mesh/t_junctions.h"
#include "mesh/mesh_test_support.h"

namespace veltrana {
namespace {

using testing::VertexAt;

Point2 PositionOf(const VertexRecord* v) {
  return {v->Number(kLon), v->Number(kLat)};
}

// Every distinct filed position strictly inside a-b, from a towards b.
std::vector<Point2> BruteForce(const std::vector<VertexList>& groups, Point2 a, Point2 b) {
  std::vector<std::pair<double, Point2>> found;
  for (const VertexList& g : groups) {
    for (const VertexRecord& v : g) {
      const Point2 p = PositionOf(&v);
      if (!StrictlyInsideEdge(a, b, p)) continue;
      const double along = (b.x - a.x) * (p.x - a.x) + (b.y - a.y) * (p.y - a.y);
      found.push_back({along, p});
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& l, const auto& r) {
    return std::tie(l.first, l.second.x, l.second.y) < std::tie(r.first, r.second.x, r.second.y);
  });
  std::vector<Point2> out;
  for (const auto& f : found) {
    if (out.empty() || !(out.back() == f.second)) out.push_back(f.second);
  }
  return out;
}

// Random segments, short and across the whole box, each with points put on it (exactly, and
// within and beyond the tolerance), among random points, some filed twice: the index finds what
// a scan of every point finds, in the same order.
TEST(EdgePointIndex, FindsWhatAScanOfEveryPointFinds) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<Point2, Point2>> segments;
    std::vector<VertexList> groups(2);
    for (int s = 0; s < 30; ++s) {
      const Point2 a{u(rng), u(rng)};
      const double reach = s % 3 == 0 ? 1.0 : 0.05;
      const Point2 b{a.x + reach * (u(rng) - 0.5), a.y + reach * (u(rng) - 0.5)};
      segments.push_back({a, b});
      groups[0].push_back(VertexAt(a.x, a.y));  // the ends themselves are never inside
      for (int k = 0; k < 4; ++k) {
        const double t = u(rng);
        const double off = (k % 2 == 0 ? 0.4e-9 : 3e-9) * (u(rng) - 0.5);
        groups[s % 2].push_back(VertexAt(a.x + t * (b.x - a.x) + off, a.y + t * (b.y - a.y)));
      }
    }
    for (int k = 0; k < 2000; ++k) groups[k % 2].push_back(VertexAt(u(rng), u(rng)));
    groups[1].push_back(groups[0][3]);  // one position filed twice
    // Three vertices a triangle: the last ones filed again.
    for (VertexList& g : groups) {
      while (g.size() % 3 != 0) g.push_back(g.back());
    }
    EdgePointIndex index;
    index.Add(groups);
    index.Build();
    std::vector<const VertexRecord*> found;
    for (const auto& [a, b] : segments) {
      for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        index.PointsOn(from, to, found);
        std::vector<Point2> got;
        for (const VertexRecord* v : found) got.push_back(PositionOf(v));
        EXPECT_EQ(got, BruteForce(groups, from, to)) << "round " << round;
      }
    }
  }
}

TEST(EdgePointIndex, EmptyAndDegenerateInputsFindNothing) {
  EdgePointIndex empty;
  empty.Build();
  std::vector<const VertexRecord*> found{nullptr};
  empty.PointsOn({0, 0}, {1, 1}, found);
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(empty.empty());

  // All points on one vertical line: a grid of one column.
  std::vector<VertexList> line(1);
  for (int k = 0; k <= 11; ++k) line[0].push_back(VertexAt(5, std::min(k, 10)));
  EdgePointIndex index;
  index.Add(line);
  index.Build();
  index.PointsOn({5, 10}, {5, 0}, found);
  ASSERT_EQ(found.size(), 9u);
  EXPECT_EQ(PositionOf(found.front()), (Point2{5, 9}));
  index.PointsOn({5, 3}, {5, 3}, found);  // an edge of no length
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace veltrana
