#include "mesh/t_junctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "base/parallel.h"
#include "mesh/cell_grid.h"
#include "platform/large_blocks.h"

namespace veltrana {
namespace {

bool Finite(Point2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// The index's lists hold an entry per corner of a whole tile's mesh: blocks that fault in huge
// pages, as the stages' own collections do.
template <typename T>
using Large = std::vector<T, LargeBlockAllocator<T>>;

// One vertex position, the first triangle that has it and whether another triangle has it too.
struct Vertex {
  Point2 p;
  std::uint32_t triangle;
  bool shared;
};

// The distinct vertex positions, cell by cell: those of cell c are vertices[start[c] ..
// start[c + 1]).
struct VertexCells {
  Large<std::uint32_t> start;
  Large<Vertex> vertices;
};

VertexCells FileVertices(std::span<const Point2> corners, const Large<std::uint8_t>& usable,
                         const CellGrid& grid) {
  const std::size_t cells = grid.Count();
  Large<std::uint32_t> start(cells + 1, 0);
  // The cell of a corner is worked out again rather than kept: one list of the corners' size less.
  for (std::size_t i = 0; i < corners.size(); ++i) {
    if (usable[i / 3]) ++start[grid.Cell(corners[i]) + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  Large<std::uint32_t> order(start[cells]);
  Large<std::uint32_t> cursor(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    if (usable[i / 3]) order[cursor[grid.Cell(corners[i])]++] = static_cast<std::uint32_t>(i);
  }

  VertexCells out;
  out.start.assign(cells + 1, 0);
  out.vertices.reserve(order.size() / 4 + 16);
  const auto before = [&](std::uint32_t i, std::uint32_t j) {
    return std::tie(corners[i].x, corners[i].y, i) < std::tie(corners[j].x, corners[j].y, j);
  };
  for (std::size_t c = 0; c < cells; ++c) {
    out.start[c] = static_cast<std::uint32_t>(out.vertices.size());
    const auto first = order.begin() + start[c];
    const auto last = order.begin() + start[c + 1];
    std::sort(first, last, before);
    for (auto i = first; i != last; ++i) {
      const Point2 p = corners[*i];
      const auto triangle = static_cast<std::uint32_t>(*i / 3);
      if (!out.vertices.empty() && i != first && out.vertices.back().p == p) {
        if (out.vertices.back().triangle != triangle) out.vertices.back().shared = true;
      } else {
        out.vertices.push_back({p, triangle, false});
      }
    }
  }
  out.start[cells] = static_cast<std::uint32_t>(out.vertices.size());
  return out;
}

// A found T-junction with its place in the order of the result.
struct Found {
  TJunction j;
  int edge;      // of its triangle
  double along;  // from the edge's first end
};

// The vertices of other triangles strictly inside an edge of triangle t (corners c), by edge and
// from each edge's first end on. The cells of the triangle's box are visited once for all three
// edges: a vertex inside an edge lies in that box.
void ScanTriangle(const Point2* c, std::uint32_t t, const CellGrid& grid, const VertexCells& v,
                  std::vector<Found>& found) {
  const double tol = kTJunctionTolerance;
  const Rect box = BoxOf(c);
  const double west = box.west - tol;
  const double east = box.east + tol;
  const double south = box.south - tol;
  const double north = box.north + tol;
  const std::size_t mark = found.size();
  for (int y = grid.Y(south), y1 = grid.Y(north); y <= y1; ++y) {
    for (int x = grid.X(west), x1 = grid.X(east); x <= x1; ++x) {
      const std::size_t cell = grid.Cell(x, y);
      for (std::uint32_t k = v.start[cell]; k < v.start[cell + 1]; ++k) {
        const Vertex& u = v.vertices[k];
        if (u.p.x < west || u.p.x > east || u.p.y < south || u.p.y > north) continue;
        if (!u.shared && u.triangle == t) continue;
        for (int e = 0; e < 3; ++e) {
          const Point2 a = c[e];
          const Point2 b = c[(e + 1) % 3];
          if (!StrictlyInsideEdge(a, b, u.p)) continue;
          const double along = (b.x - a.x) * (u.p.x - a.x) + (b.y - a.y) * (u.p.y - a.y);
          found.push_back({{u.p, a, b}, e, along});
        }
      }
    }
  }
  if (found.size() - mark > 1) {
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(mark), found.end(),
              [](const Found& l, const Found& r) {
                return std::tie(l.edge, l.along) < std::tie(r.edge, r.along);
              });
  }
}

// The key by which one T-junction is the same as another: its vertex and its edge either way.
auto KeyOf(const TJunction& j) {
  const bool ab = std::tie(j.a.x, j.a.y) < std::tie(j.b.x, j.b.y);
  const Point2 lo = ab ? j.a : j.b;
  const Point2 hi = ab ? j.b : j.a;
  return std::make_tuple(j.at.x, j.at.y, lo.x, lo.y, hi.x, hi.y);
}

// Keeps the first of each T-junction found more than once (an edge that two triangles share).
std::vector<TJunction> FirstOfEach(const std::vector<Found>& found) {
  std::vector<std::uint32_t> index(found.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<std::uint32_t>(i);
  std::sort(index.begin(), index.end(), [&](std::uint32_t l, std::uint32_t r) {
    return std::make_tuple(KeyOf(found[l].j), l) < std::make_tuple(KeyOf(found[r].j), r);
  });
  std::vector<bool> repeat(found.size(), false);
  for (std::size_t i = 1; i < index.size(); ++i) {
    if (KeyOf(found[index[i]].j) == KeyOf(found[index[i - 1]].j)) repeat[index[i]] = true;
  }
  std::vector<TJunction> out;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!repeat[i]) out.push_back(found[i].j);
  }
  return out;
}

}  // namespace

bool StrictlyInsideEdge(Point2 a, Point2 b, Point2 p) {
  if (p == a || p == b) return false;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  if (!(length2 > 0)) return false;
  const double cross = dx * (p.y - a.y) - dy * (p.x - a.x);
  if (cross * cross > kTJunctionTolerance * kTJunctionTolerance * length2) return false;
  const double dot = dx * (p.x - a.x) + dy * (p.y - a.y);
  return dot > 0 && dot < length2;
}

std::vector<TJunction> FindTJunctions(std::span<const Point2> corners, int workers) {
  const std::size_t triangles = corners.size() / 3;
  Large<std::uint8_t> usable(triangles, 0);
  double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
  double boxes = 0.0;  // the triangles' boxes' areas summed
  std::size_t used = 0;
  for (std::size_t t = 0; t < triangles; ++t) {
    const Point2* c = &corners[3 * t];
    if (!Finite(c[0]) || !Finite(c[1]) || !Finite(c[2])) continue;
    usable[t] = 1;
    ++used;
    const Rect b = BoxOf(c);
    boxes += (b.east - b.west) * (b.north - b.south);
    west = std::min(west, b.west);
    east = std::max(east, b.east);
    south = std::min(south, b.south);
    north = std::max(north, b.north);
  }
  if (!(west <= east)) return {};
  // Cells about as large as a triangle's box, so that a box meets a few cells holding a few
  // vertices each, also where the triangles cover only part of their overall box (bands along
  // lines); a mesh has about half as many vertices as triangles, and the cells stay within a
  // small multiple of the triangles.
  const double mean = used > 0 ? boxes / static_cast<double>(used) : 0.0;
  const double area = (east - west) * (north - south);
  const double fit = mean > 0 ? area / mean : 0.0;
  const auto cells = static_cast<std::size_t>(
      std::clamp(fit, static_cast<double>(used / 2), 4.0 * static_cast<double>(used)));
  const CellGrid grid(west, east, south, north, cells);
  const VertexCells vertices = FileVertices(corners.first(triangles * 3), usable, grid);
  // Each worker scans a run of triangles; the runs' findings are joined in triangle order.
  const int count = std::max(1, workers);
  std::vector<std::vector<Found>> runs(static_cast<std::size_t>(count));
  RunWorkers(count, [&](int w, int n) {
    const std::size_t first = triangles * static_cast<std::size_t>(w) / static_cast<std::size_t>(n);
    const std::size_t last =
        triangles * static_cast<std::size_t>(w + 1) / static_cast<std::size_t>(n);
    for (std::size_t t = first; t < last; ++t) {
      if (!usable[t]) continue;
      ScanTriangle(&corners[3 * t], static_cast<std::uint32_t>(t), grid, vertices,
                   runs[static_cast<std::size_t>(w)]);
    }
  });
  std::vector<Found> found;
  for (std::vector<Found>& r : runs) found.insert(found.end(), r.begin(), r.end());
  return FirstOfEach(found);
}

}  // namespace veltrana
