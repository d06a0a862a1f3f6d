#include "dsflib/detail/pool_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltrana::dsflib::detail {

bool EncodePlaneValue(double v, const PlaneRange& range, std::uint16_t& q) {
  const double t = range.scale == 0.0 ? v : (v - range.offset) * 65535.0 / range.scale;
  if (!(t >= 0.0 && t <= 65535.0)) return false;
  q = static_cast<std::uint16_t>(t);
  return true;
}

bool BuildPool::Encode(const double* v, std::uint16_t* q) const {
  for (std::size_t p = 0; p < ranges_.size(); ++p)
    if (!EncodePlaneValue(v[p], ranges_[p], q[p])) return false;
  return true;
}

std::uint64_t BuildPool::Hash(const std::uint16_t* q) const {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (std::size_t p = 0; p < ranges_.size(); ++p) {
    h ^= q[p];
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  return h;
}

std::int64_t BuildPool::Find(const std::uint16_t* q) const {
  if (table_.empty()) return -1;
  const std::size_t planes = ranges_.size();
  const std::size_t mask = table_.size() - 1;
  for (std::size_t slot = Hash(q) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = table_[slot];
    if (entry == 0) return -1;
    const std::uint16_t* stored = points_.data() + static_cast<std::size_t>(entry - 1) * planes;
    if (std::memcmp(stored, q, planes * sizeof(std::uint16_t)) == 0) return entry - 1;
  }
}

void BuildPool::Grow() {
  std::vector<std::uint32_t> old = std::move(table_);
  table_.assign(old.empty() ? 64 : old.size() * 2, 0);
  const std::size_t mask = table_.size() - 1;
  for (const std::uint32_t entry : old) {
    if (entry == 0) continue;
    std::size_t slot =
        Hash(points_.data() + static_cast<std::size_t>(entry - 1) * ranges_.size()) & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = entry;
  }
}

std::uint32_t BuildPool::Add(const std::uint16_t* q, bool indexed) {
  const std::uint32_t index = count_++;
  points_.insert(points_.end(), q, q + ranges_.size());
  if (indexed) {
    if ((indexed_ + 1) * 2 > table_.size()) Grow();
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = Hash(q) & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = index + 1;
    ++indexed_;
  }
  return index;
}

PointPool BuildPool::Finish() const {
  PointPool pool;
  pool.count = count_;
  pool.planes = static_cast<std::uint8_t>(ranges_.size());
  pool.encodings.assign(ranges_.size(), PlaneEncoding::kRunLengthDifferenced);
  pool.values.resize(static_cast<std::size_t>(count_) * ranges_.size());
  for (std::size_t p = 0; p < ranges_.size(); ++p) {
    for (std::uint32_t i = 0; i < count_; ++i)
      pool.values[p * count_ + i] = points_[static_cast<std::size_t>(i) * ranges_.size() + p];
    pool.scales.push_back(
        {static_cast<float>(ranges_[p].scale), static_cast<float>(ranges_[p].offset)});
  }
  return pool;
}

GridFamily::GridFamily(double west, double east, double south, double north, int divisions,
                       int copies, std::vector<PlaneRange> otherPlanes, bool shareIdentical)
    : west_(west),
      south_(south),
      width_(east - west),
      height_(north - south),
      divisions_(divisions),
      planes_(static_cast<unsigned>(otherPlanes.size() + 2)),
      share_(shareIdentical),
      q_(planes_) {
  const double d = divisions;
  cellPools_.resize(static_cast<std::size_t>(divisions) * divisions);
  for (int i = 0; i < divisions; ++i) {
    for (int j = 0; j < divisions; ++j) {
      // Cell edges as west + width * i / D; the scale is the difference of the two edges.
      const double lon0 = west + width_ * i / d, lon1 = west + width_ * (i + 1) / d;
      const double lat0 = south + height_ * j / d, lat1 = south + height_ * (j + 1) / d;
      std::vector<PlaneRange> ranges{{lon0, lon1 - lon0}, {lat0, lat1 - lat0}};
      ranges.insert(ranges.end(), otherPlanes.begin(), otherPlanes.end());
      for (int c = 0; c < copies; ++c) {
        cellPools_[static_cast<std::size_t>(i) * divisions + j].push_back(
            static_cast<std::uint32_t>(pools_.size()));
        pools_.emplace_back(ranges);
      }
    }
  }
}

void GridFamily::Cells(double v, double lo, double size, std::vector<int>& out,
                       unsigned plane) const {
  out.clear();
  const double guess = std::floor((v - lo) / size * divisions_);
  if (!std::isfinite(guess)) return;
  const int center = static_cast<int>(std::clamp(guess, -1.0, static_cast<double>(divisions_)));
  for (int k = center - 1; k <= center + 1; ++k) {
    if (k < 0 || k >= divisions_) continue;
    // Test containment on the first pool of the cell, with the writer's own encoding.
    const std::size_t cell =
        plane == 0 ? static_cast<std::size_t>(k) * divisions_ : static_cast<std::size_t>(k);
    std::uint16_t q = 0;
    if (EncodePlaneValue(v, pools_[cellPools_[cell][0]].Ranges()[plane], q)) out.push_back(k);
  }
}

bool GridFamily::Add(const double* v, PointRef& ref) {
  Cells(v[0], west_, width_, lonCells_, 0);
  Cells(v[1], south_, height_, latCells_, 1);
  candidates_.clear();
  for (const int i : lonCells_)
    for (const int j : latCells_)
      for (const std::uint32_t pool : cellPools_[static_cast<std::size_t>(i) * divisions_ + j])
        candidates_.push_back(pool);
  std::sort(candidates_.begin(), candidates_.end());
  // Candidates must hold the other planes too; those ranges are the same in every pool.
  if (candidates_.empty() || !pools_[candidates_[0]].Encode(v, q_.data())) return false;
  if (share_) {
    for (const std::uint32_t pool : candidates_) {
      pools_[pool].Encode(v, q_.data());
      const std::int64_t found = pools_[pool].Find(q_.data());
      if (found >= 0) {
        ref = {pool, static_cast<std::uint32_t>(found)};
        return true;
      }
    }
  }
  std::uint32_t target = candidates_[0];
  bool room = false;
  for (const std::uint32_t pool : candidates_) {
    if (pools_[pool].Count() < kPoolCapacity) {
      target = pool;
      room = true;
      break;
    }
  }
  if (!room) {
    // Every pool that could hold the point is full: clone the first one.
    const std::uint32_t clone = static_cast<std::uint32_t>(pools_.size());
    pools_.emplace_back(pools_[target].Ranges());
    const int i = lonCells_[0], j = latCells_[0];
    cellPools_[static_cast<std::size_t>(i) * divisions_ + j].push_back(clone);
    target = clone;
  }
  pools_[target].Encode(v, q_.data());
  ref = {target, pools_[target].Add(q_.data(), share_)};
  return true;
}

}  // namespace veltrana::dsflib::detail
