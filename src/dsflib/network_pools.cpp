// The 32-bit pools that hold the road network's points.

#include <algorithm>
#include <numeric>

#include "dsflib/detail/build_state.h"

namespace veltrana::dsflib::detail {
namespace {

// The segments, in text order, sorted twice by point count, longest first. std::sort is not
// stable: past 16 segments its order of equal counts is part of the file layout, so no
// tie-break is added.
std::vector<std::size_t> LongestFirst(const std::vector<SegmentRecord>& segments) {
  std::vector<std::size_t> byLength(segments.size());
  std::iota(byLength.begin(), byLength.end(), 0);
  const auto pointCount = [&](std::size_t s) {
    return segments[s].points.size() / (segments[s].curved ? 7 : 4);
  };
  for (int pass = 0; pass < 2; ++pass) {
    std::sort(byLength.begin(), byLength.end(),
              [&](std::size_t a, std::size_t b) { return pointCount(a) > pointCount(b); });
  }
  return byLength;
}

// The pool of the straight or the curved segments, filled in `byLength` order. The straight
// pool always has its 4 planes; the curved pool is left without planes when there is no curved
// segment.
PointPool NetworkPool(std::vector<SegmentRecord>& segments,
                      const std::vector<std::size_t>& byLength, bool curved,
                      const TileSettings& tile) {
  PointPool pool;
  const unsigned planes = curved ? 7 : 4;
  std::vector<std::size_t> order;
  for (const std::size_t s : byLength)
    if (segments[s].curved == curved) order.push_back(s);
  const auto ranges = SegmentPlaneRanges(tile);
  std::vector<std::vector<std::uint32_t>> planesData(planes);
  for (const std::size_t s : order) {
    SegmentRecord& seg = segments[s];
    seg.first = static_cast<std::uint32_t>(planesData[0].size());
    for (std::size_t i = 0; i < seg.points.size(); i += planes) {
      for (unsigned p = 0; p < planes; ++p) {
        std::uint32_t q = 0;
        Encode32(seg.points[i + p], ranges[p][0], ranges[p][1], q);
        planesData[p].push_back(q);
      }
    }
  }
  if (!curved || !order.empty()) {
    pool.planes = static_cast<std::uint8_t>(planes);
    pool.count = static_cast<std::uint32_t>(planesData[0].size());
    for (unsigned p = 0; p < planes; ++p) {
      pool.encodings.push_back(PlaneEncoding::kRunLengthDifferenced);
      pool.values.insert(pool.values.end(), planesData[p].begin(), planesData[p].end());
      pool.scales.push_back({static_cast<float>(ranges[p][1]), static_cast<float>(ranges[p][0])});
    }
  }
  return pool;
}

}  // namespace

std::array<std::array<double, 2>, 7> SegmentPlaneRanges(const TileSettings& tile) {
  return {{{tile.west, tile.east - tile.west},
           {tile.south, tile.north - tile.south},
           {-32768.0, 65535.0},
           {0.0, 0.0},
           {tile.west, tile.east - tile.west},
           {tile.south, tile.north - tile.south},
           {-32768.0, 65535.0}}};
}

bool Encode32(double v, double offset, double scale, std::uint32_t& q) {
  const double t = scale == 0.0 ? v : (v - offset) * 4294967295.0 / scale;
  if (!(t >= 0.0 && t <= 4294967295.0)) return false;
  q = static_cast<std::uint32_t>(t);
  return true;
}

void BuildNetworkPools(std::vector<SegmentRecord>& segments, const TileSettings& tile,
                       std::vector<PointPool>& pools32) {
  const std::vector<std::size_t> byLength = LongestFirst(segments);
  pools32.push_back(NetworkPool(segments, byLength, false, tile));
  pools32.push_back(NetworkPool(segments, byLength, true, tile));
}

}  // namespace veltrana::dsflib::detail
