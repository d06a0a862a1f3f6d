#include "mesh/edge_points.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "mesh/t_junctions.h"

namespace veltrana {

void EdgePointIndex::Add(const std::vector<VertexList>& groups) {
  for (const VertexList& group : groups) {
    for (const VertexRecord& v : group) Add(v, {v.Number(kLon), v.Number(kLat)});
  }
}

void EdgePointIndex::Add(const VertexRecord& v, Point2 p) {
  // Number() reads a coordinate that is not a number as 0; such a vertex is nowhere.
  for (int field : {kLon, kLat}) {
    if (v.Form(field) != FieldForm::Empty && !std::isfinite(v.Raw(field))) return;
  }
  points_.push_back({p, &v});
}

void EdgePointIndex::Build() {
  if (points_.empty()) return;
  double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
  for (const Entry& e : points_) {
    west = std::min(west, e.p.x);
    east = std::max(east, e.p.x);
    south = std::min(south, e.p.y);
    north = std::max(north, e.p.y);
  }
  // Each position is filed about six times over (once per triangle around it): about one distinct
  // position per cell.
  grid_.emplace(west, east, south, north, points_.size() / 6 + 1);
  const CellGrid& grid = *grid_;
  const std::size_t cells = grid.Count();
  std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>> count(cells + 1, 0);
  for (const Entry& e : points_) ++count[grid.Cell(e.p) + 1];
  for (std::size_t c = 0; c < cells; ++c) count[c + 1] += count[c];
  decltype(points_) byCell(points_.size());
  {
    std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>> cursor(count.begin(),
                                                                          count.end() - 1);
    for (const Entry& e : points_) byCell[cursor[grid.Cell(e.p)]++] = e;
  }
  // Within a cell: by position, the first filed of each position kept.
  points_.clear();
  start_.assign(cells + 1, 0);
  const auto before = [](const Entry& l, const Entry& r) {
    return std::tie(l.p.x, l.p.y) < std::tie(r.p.x, r.p.y);
  };
  for (std::size_t c = 0; c < cells; ++c) {
    start_[c] = static_cast<std::uint32_t>(points_.size());
    const auto first = byCell.begin() + count[c];
    const auto last = byCell.begin() + count[c + 1];
    std::stable_sort(first, last, before);
    for (auto i = first; i != last; ++i) {
      if (i == first || !(i->p == (i - 1)->p)) points_.push_back(*i);
    }
  }
  start_[cells] = static_cast<std::uint32_t>(points_.size());
  points_.shrink_to_fit();
}

void EdgePointIndex::PointsOn(Point2 a, Point2 b, std::vector<const VertexRecord*>& out) const {
  out.clear();
  if (!grid_ || points_.empty()) return;
  const CellGrid& grid = *grid_;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  // The edge is walked in steps of about one cell along its longer axis; each step visits the
  // cells of its own box, widened by the tolerance. A point within the tolerance of the edge lies
  // in one of them.
  const double cell = std::fabs(dx) >= std::fabs(dy) ? grid.CellWidth() : grid.CellHeight();
  const double extent = std::max(std::fabs(dx), std::fabs(dy));
  const double steps = cell > 0 ? std::ceil(extent / cell) : 1.0;
  if (!std::isfinite(steps)) return;
  const auto n = static_cast<std::size_t>(std::max(1.0, steps));
  const double tol = 2 * kTJunctionTolerance;
  struct Found {
    double along;
    const Entry* entry;
  };
  std::vector<Found> found;
  int lastX0 = -1, lastX1 = -1, lastY0 = -1, lastY1 = -1;
  for (std::size_t k = 0; k < n; ++k) {
    const double t0 = static_cast<double>(k) / n;
    const double t1 = static_cast<double>(k + 1) / n;
    const double x0 = a.x + dx * t0, x1 = k + 1 == n ? b.x : a.x + dx * t1;
    const double y0 = a.y + dy * t0, y1 = k + 1 == n ? b.y : a.y + dy * t1;
    const int cx0 = grid.X(std::min(x0, x1) - tol), cx1 = grid.X(std::max(x0, x1) + tol);
    const int cy0 = grid.Y(std::min(y0, y1) - tol), cy1 = grid.Y(std::max(y0, y1) + tol);
    for (int y = cy0; y <= cy1; ++y) {
      for (int x = cx0; x <= cx1; ++x) {
        // The previous step's cells were looked at already.
        if (x >= lastX0 && x <= lastX1 && y >= lastY0 && y <= lastY1) continue;
        const std::size_t c = grid.Cell(x, y);
        for (std::uint32_t i = start_[c]; i < start_[c + 1]; ++i) {
          const Entry& e = points_[i];
          if (!StrictlyInsideEdge(a, b, e.p)) continue;
          found.push_back({dx * (e.p.x - a.x) + dy * (e.p.y - a.y), &e});
        }
      }
    }
    lastX0 = cx0, lastX1 = cx1, lastY0 = cy0, lastY1 = cy1;
  }
  // Cells met by steps further apart than the previous one may come round again.
  std::sort(found.begin(), found.end(), [](const Found& l, const Found& r) {
    return std::tie(l.along, l.entry) < std::tie(r.along, r.entry);
  });
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i > 0 && found[i].entry == found[i - 1].entry) continue;
    out.push_back(found[i].entry->record);
  }
}

}  // namespace veltrana
