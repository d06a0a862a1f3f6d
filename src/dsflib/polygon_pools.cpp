// Where a polygon's points go: the 16-bit polygon pools, grouped by kind and snapped around the
// polygons that made them.

#include <algorithm>
#include <cmath>
#include <string>

#include "dsflib/detail/build_state.h"
#include "dsflib/dsf_error.h"

namespace veltrana::dsflib::detail {
namespace {

using Windings = std::vector<std::vector<double>>;

// Plane roles of a polygon pool: 'x' longitude-like, 'y' latitude-like, 'g' any other value.
std::string PolygonRoles(unsigned depth, std::uint32_t param) {
  switch (depth) {
    case 2:
      return "xy";
    case 3:
      return "xyg";
    case 4:
      return param == 65535 ? "xygg" : "xyxy";
    case 5:
      return "xygxy";
    case 8:
      return "xyxygggg";
    default:
      return "xy" + std::string(depth - 2, 'g');
  }
}

// Pool families are written in this order of kinds; unknown depths come last.
int PolygonRank(unsigned depth, std::uint32_t param) {
  switch (depth) {
    case 2:
      return 0;
    case 3:
      return 1;
    case 5:
      return 2;
    case 6:
      return 3;
    case 4:
      return param == 65535 ? 5 : 4;
    case 8:
      return 6;
    default:
      return 7 + static_cast<int>(depth);
  }
}

// The bounds of a polygon's points: lon/lat over every 'x' and 'y' plane, and each other plane
// on its own.
struct PolygonBox {
  double lo[2] = {INFINITY, INFINITY};
  double hi[2] = {-INFINITY, -INFINITY};
  std::vector<double> gLo, gHi;
};

PolygonBox BoxOf(const Windings& windings, unsigned depth, const std::string& roles) {
  PolygonBox box;
  box.gLo.assign(depth, INFINITY);
  box.gHi.assign(depth, -INFINITY);
  for (const auto& w : windings) {
    for (std::size_t i = 0; i < w.size(); i += depth) {
      for (unsigned p = 0; p < depth; ++p) {
        const double v = w[i + p];
        if (roles[p] == 'g') {
          box.gLo[p] = std::min(box.gLo[p], v);
          box.gHi[p] = std::max(box.gHi[p], v);
        } else {
          const int axis = roles[p] == 'x' ? 0 : 1;
          box.lo[axis] = std::min(box.lo[axis], v);
          box.hi[axis] = std::max(box.hi[axis], v);
        }
      }
    }
  }
  return box;
}

// The plane ranges of a new pool around the polygon: lon/lat snapped to the coarsest grid of D,
// D/2, ... cells per degree whose cell is as large as the box; other planes from floor(min) to
// ceil(max), covering at least 0..1.
std::vector<PlaneRange> NewPoolRanges(const Windings& windings, unsigned depth,
                                      const std::string& roles, int divisions) {
  const PolygonBox box = BoxOf(windings, depth, roles);
  int n = std::max(divisions, 1);
  while (n > 1 && (1.0 / n < box.hi[0] - box.lo[0] || 1.0 / n < box.hi[1] - box.lo[1])) n /= 2;
  PlaneRange axis[2];
  for (int a = 0; a < 2; ++a) {
    const double snappedLo = std::floor(box.lo[a] * n) / n;
    double snappedHi = std::ceil(box.hi[a] * n) / n;
    if (snappedHi == snappedLo) snappedHi = snappedLo + 1.0 / n;
    axis[a] = {snappedLo, snappedHi - snappedLo};
  }
  std::vector<PlaneRange> ranges;
  for (unsigned p = 0; p < depth; ++p) {
    if (roles[p] == 'x') {
      ranges.push_back(axis[0]);
    } else if (roles[p] == 'y') {
      ranges.push_back(axis[1]);
    } else if (depth == 3) {
      // The third plane of a depth-3 pool is stored raw (scale 0).
      ranges.push_back({0.0, 0.0});
    } else {
      const double a = std::min(std::floor(box.gLo[p]), 0.0);
      const double b = std::max(std::ceil(box.gHi[p]), 1.0);
      ranges.push_back({a, b - a});
    }
  }
  return ranges;
}

// Whether `pool` has room for `points` more and encodes every point of the polygon.
bool Fits(const BuildPool& pool, const Windings& windings, unsigned depth, std::size_t points,
          std::vector<std::uint16_t>& q) {
  if (pool.Count() + points > kPoolCapacity) return false;
  for (const auto& w : windings)
    for (std::size_t i = 0; i < w.size(); i += depth)
      if (!pool.Encode(&w[i], q.data())) return false;
  return true;
}

}  // namespace

std::uint32_t ChoosePolygonPool(std::vector<PolygonPool>& pools, int divisions,
                                const Windings& windings, unsigned depth, std::uint32_t param,
                                std::size_t points) {
  const int rank = PolygonRank(depth, param);
  std::vector<std::uint16_t> q(depth);
  for (std::size_t k = 0; k < pools.size(); ++k)
    if (pools[k].rank == rank && Fits(pools[k].pool, windings, depth, points, q))
      return static_cast<std::uint32_t>(k);
  const std::string roles = PolygonRoles(depth, param);
  pools.push_back({rank, BuildPool(NewPoolRanges(windings, depth, roles, divisions))});
  if (!Fits(pools.back().pool, windings, depth, points, q))
    throw DsfError("polygon cannot be stored in a point pool");
  return static_cast<std::uint32_t>(pools.size() - 1);
}

}  // namespace veltrana::dsflib::detail
