#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsflib/dsf_model.h"

namespace veltrana::dsflib::detail {

// Where a point went: which pool of a family and its index there.
struct PointRef {
  std::uint32_t pool = 0;
  std::uint32_t index = 0;
  bool operator==(const PointRef&) const = default;
};

// The range of one plane: value = offset + q * scale / 65535 (q = value when scale is 0).
struct PlaneRange {
  double offset = 0.0;
  double scale = 0.0;
};

// Encodes v into q as (v - offset) * 65535 / scale in double (v itself when the scale is 0),
// rejected below 0 or above 65535, then truncated toward zero.
bool EncodePlaneValue(double v, const PlaneRange& range, std::uint16_t& q);

// A 16-bit pool being filled: its plane ranges and its points row by row.
class BuildPool {
 public:
  explicit BuildPool(std::vector<PlaneRange> ranges) : ranges_(std::move(ranges)) {}
  unsigned Planes() const { return static_cast<unsigned>(ranges_.size()); }
  std::uint32_t Count() const { return count_; }
  const std::vector<PlaneRange>& Ranges() const { return ranges_; }
  bool Encode(const double* v, std::uint16_t* q) const;
  // Index of an identical encoded point, or -1.
  std::int64_t Find(const std::uint16_t* q) const;
  // Appends a point; with `indexed` it can later be found by Find.
  std::uint32_t Add(const std::uint16_t* q, bool indexed);
  // The finished pool, every plane stored run-length differenced.
  PointPool Finish() const;

 private:
  std::uint64_t Hash(const std::uint16_t* q) const;
  void Grow();

  std::vector<PlaneRange> ranges_;
  std::vector<std::uint16_t> points_;  // row-major
  std::uint32_t count_ = 0;
  std::vector<std::uint32_t> table_;  // open addressing, point index + 1
  std::uint32_t indexed_ = 0;
};

inline constexpr std::uint32_t kPoolCapacity = 65535;

// Pools over a DIVISIONS x DIVISIONS grid of the tile (lon index outer, lat index inner), each
// cell with `copies` identical pools; a full cell gets a clone appended at the end. Planes 0 and
// 1 are lon and lat; the other planes take `otherPlanes`.
class GridFamily {
 public:
  GridFamily(double west, double east, double south, double north, int divisions, int copies,
             std::vector<PlaneRange> otherPlanes, bool shareIdentical);
  // Stores a point; false when no pool can hold it (outside the tile or a plane's range).
  bool Add(const double* v, PointRef& ref);
  std::vector<BuildPool>& Pools() { return pools_; }
  const std::vector<BuildPool>& Pools() const { return pools_; }
  unsigned Planes() const { return planes_; }

 private:
  void Cells(double v, double lo, double size, std::vector<int>& out, unsigned plane) const;

  double west_, south_, width_, height_;
  int divisions_;
  unsigned planes_;
  bool share_;
  std::vector<BuildPool> pools_;
  std::vector<std::vector<std::uint32_t>> cellPools_;  // per cell: its pools in creation order
  std::vector<int> lonCells_, latCells_;
  std::vector<std::uint32_t> candidates_;
  std::vector<std::uint16_t> q_;
};

}  // namespace veltrana::dsflib::detail
