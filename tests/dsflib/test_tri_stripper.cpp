/*
 * Checks StripTriangles by turning its result back into single triangles and comparing them with
 * the input as sorted lists, so the order of triangles is free while winding and repeats count. A
 * plain index list is treated as a StripSet without strips, so both sides go through the same
 * code. The grid tests also bound the number and length of the strips.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "dsflib/tri_stripper.h"

namespace veltrana::dsflib {
namespace {

using Triangle = std::array<std::uint32_t, 3>;

// Rotated so the smallest vertex comes first: equal for the same triangle with the same winding.
Triangle Canonical(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // The strict comparisons leave a triangle whose smallest index is repeated as given, such as (0,
  // 0, 3).
  if (b < a && b < c) return {b, c, a};
  if (c < a && c < b) return {c, a, b};
  return {a, b, c};
}

std::vector<Triangle> TrianglesOf(const StripSet& set) {
  std::vector<Triangle> out;
  // Winding alternates along a strip, so odd triangles swap their first two vertices: strip 0 1 2
  // 3 gives (0, 1, 2) and (2, 1, 3).
  for (const auto& s : set.strips)
    for (std::size_t k = 0; k + 2 < s.size(); ++k)
      out.push_back(k % 2 == 0 ? Canonical(s[k], s[k + 1], s[k + 2])
                               : Canonical(s[k + 1], s[k], s[k + 2]));
  for (std::size_t k = 0; k < set.triangles.size(); k += 3)
    out.push_back(Canonical(set.triangles[k], set.triangles[k + 1], set.triangles[k + 2]));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Triangle> TrianglesOf(const std::vector<std::uint32_t>& list) {
  StripSet set;
  set.triangles = list;
  return TrianglesOf(set);
}

// A clockwise-wound grid of n x n cells, two triangles each.
std::vector<std::uint32_t> Grid(std::uint32_t n) {
  std::vector<std::uint32_t> tris;
  for (std::uint32_t y = 0; y < n; ++y) {
    for (std::uint32_t x = 0; x < n; ++x) {
      // A row has n + 1 vertices: with n = 30 the first cell is a = 0, b = 1, c = 31, d = 32.
      const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      tris.insert(tris.end(), {a, c, b, b, c, d});
    }
  }
  return tris;
}

TEST(TriStripper, KeepsEveryTriangleAndItsWindingInFewStrips) {
  const std::vector<std::uint32_t> grid = Grid(30);
  const StripSet set = StripTriangles(grid);
  EXPECT_EQ(TrianglesOf(set), TrianglesOf(grid));
  // Grid(30) has 1800 triangles, so strips and loose triangles together must stay below 180.
  EXPECT_LT(set.strips.size() + set.triangles.size() / 3, grid.size() / 3 / 10);
  for (const auto& strip : set.strips) {
    EXPECT_GE(strip.size(), 4u);
    EXPECT_LE(strip.size(), 255u);
  }
}

TEST(TriStripper, RespectsTheStripLengthLimit) {
  const std::vector<std::uint32_t> grid = Grid(20);
  const StripSet set = StripTriangles(grid, 9);
  EXPECT_EQ(TrianglesOf(set), TrianglesOf(grid));
  for (const auto& strip : set.strips) EXPECT_LE(strip.size(), 9u);
}

TEST(TriStripper, LeavesDegenerateDuplicateAndLoneTrianglesInTheList) {
  // A quad, the same quad again, a degenerate triangle and a lone triangle.
  const std::vector<std::uint32_t> tris{0, 1, 2, 2, 1, 3, 0, 1, 2, 2, 1, 3, 0, 0, 3, 7, 8, 9};
  const StripSet set = StripTriangles(tris);
  EXPECT_EQ(TrianglesOf(set), TrianglesOf(tris));
  // Six triangles go in and two stay loose (6 indices), which leaves four for the two strips.
  EXPECT_EQ(set.strips.size(), 2u);
  EXPECT_EQ(set.triangles.size(), 6u);
}

}  // namespace
}  // namespace veltrana::dsflib
