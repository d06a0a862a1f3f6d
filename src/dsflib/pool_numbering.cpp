// The final numbers of the 16-bit pools, in the order they are written.

#include <algorithm>
#include <numeric>

#include "dsflib/detail/build_state.h"
#include "dsflib/dsf_error.h"

namespace veltrana::dsflib::detail {
namespace {

// Numbers the non-empty pools of a grid family from `next` on and appends them to `pools16`;
// empty pools are left out and get kUnset.
std::vector<std::uint32_t> NumberFamily(const GridFamily& family, std::uint32_t& next,
                                        std::vector<PointPool>& pools16) {
  std::vector<std::uint32_t> numbers;
  for (const BuildPool& pool : family.Pools()) {
    numbers.push_back(pool.Count() > 0 ? next : kUnset);
    if (pool.Count() > 0) {
      pools16.push_back(pool.Finish());
      ++next;
    }
  }
  return numbers;
}

}  // namespace

PoolNumbers NumberPools(const BuildState& state, std::vector<PointPool>& pools16) {
  PoolNumbers numbers;
  std::uint32_t next = 0;
  numbers.draped = NumberFamily(state.draped, next, pools16);
  numbers.objects3d = NumberFamily(state.objects3d, next, pools16);
  for (unsigned d = kMinPatchDepth; d <= kMaxPatchDepth; ++d)
    if (state.terrain[d]) numbers.terrain[d] = NumberFamily(*state.terrain[d], next, pools16);

  // Polygon pools by kind, in creation order within a kind; every one of them holds points.
  const std::vector<PolygonPool>& polygonPools = state.polygonPools;
  std::vector<std::uint32_t> order(polygonPools.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return polygonPools[a].rank < polygonPools[b].rank;
  });
  numbers.polygons.resize(polygonPools.size());
  for (const std::uint32_t k : order) {
    numbers.polygons[k] = next++;
    pools16.push_back(polygonPools[k].pool.Finish());
  }
  if (pools16.size() > 65535) throw DsfError("more than 65535 point pools");
  return numbers;
}

}  // namespace veltrana::dsflib::detail
