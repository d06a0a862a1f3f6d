#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsflib/detail/pool_builder.h"
#include "dsflib/dsf_builder.h"
#include "dsflib/dsf_model.h"

namespace veltrana::dsflib::detail {

inline constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
inline constexpr unsigned kMinPatchDepth = 5;
inline constexpr unsigned kMaxPatchDepth = 9;
inline constexpr std::size_t kMaxCommandIndices = 255;

struct Primitive {
  int type = 0;
  std::uint32_t start = 0;  // into BuildState::refs
  std::uint32_t size = 0;
  bool crossPool = false;
  std::uint32_t pool = 0;
};

struct Patch {
  std::uint32_t def = 0;
  float nearLod = 0.0f;
  float farLod = -1.0f;
  std::uint32_t flags = 0;
  unsigned depth = 0;
  std::vector<Primitive> primitives;
};

struct ObjectRecord {
  ObjectKind kind;
  std::int32_t filter;
  std::uint32_t def;
  PointRef ref;  // pool within its family
};

struct PolygonPool {
  int rank;  // pool families are written by rank
  BuildPool pool;
};

struct PolygonRecord {
  std::int32_t filter;
  std::uint32_t def;
  std::uint32_t param;
  unsigned depth;
  std::uint32_t pool;  // into BuildState::polygonPools
  std::uint32_t first;
  std::vector<std::uint32_t> windingSizes;
};

struct SegmentRecord {
  std::int32_t filter;
  std::uint32_t def;
  std::uint32_t subtype;
  bool curved;
  std::vector<double> points;
  std::uint32_t first = 0;  // in its network pool
};

// Everything DsfBuilder gathers before Finish numbers the pools and writes the commands: the
// pool families, the geometry records that point into them, and the patch being built.
struct BuildState {
  explicit BuildState(const TileSettings& t);

  // The terrain pool family of `depth` planes, made on first use.
  GridFamily& Terrain(unsigned depth);
  // Says which plane of a point keeps it out of every pool of a family.
  [[noreturn]] void Reject(const char* what, const double* v, unsigned planes,
                           const std::vector<PlaneRange>& others, const char* const* names) const;
  // Adds a primitive of `n` vertices to the open patch.
  void PrimitiveOf(std::vector<PointRef>::const_iterator begin, std::size_t n, int type);
  // Re-cuts the patch's triangle lists into strips and per-pool triangle lists.
  void StripPatchTriangles();

  TileSettings tile;
  PlaneRange elevation;
  std::int32_t filter = -1;
  GridFamily draped;
  GridFamily objects3d;
  std::array<std::unique_ptr<GridFamily>, kMaxPatchDepth + 1> terrain;
  std::vector<ObjectRecord> objects;
  std::vector<PolygonPool> polygonPools;
  std::vector<PolygonRecord> polygons;
  std::vector<SegmentRecord> segments;
  std::vector<Patch> patches;
  std::vector<PointRef> refs;

  bool inPatch = false;
  Patch patch;
  int primitiveType = -1;
  std::vector<PointRef> primitive;
  std::vector<PointRef> triangles;
};

// --- Polygon pools (polygon_pools.cpp) ---

// The index in `pools` of the pool a polygon's points go into: the first pool of the polygon's
// kind that holds every point and has room for `points` more, else a new pool snapped around
// the polygon on a grid of up to `divisions` cells per degree. Throws DsfError when not even a
// new pool holds it.
std::uint32_t ChoosePolygonPool(std::vector<PolygonPool>& pools, int divisions,
                                const std::vector<std::vector<double>>& windings, unsigned depth,
                                std::uint32_t param, std::size_t points);

// --- Pool numbering (pool_numbering.cpp) ---

// Final 16-bit pool numbers by the builder's own pool indices; kUnset for a pool left out.
struct PoolNumbers {
  std::vector<std::uint32_t> draped;
  std::vector<std::uint32_t> objects3d;
  std::array<std::vector<std::uint32_t>, kMaxPatchDepth + 1> terrain;  // by patch depth
  std::vector<std::uint32_t> polygons;                                 // by polygon pool
};

// Appends the finished 16-bit pools to `pools16` in their file order (draped objects, 3-D
// objects, terrain by depth, polygons by kind; empty grid pools left out) and returns their
// numbers. Throws DsfError past 65535 pools.
PoolNumbers NumberPools(const BuildState& state, std::vector<PointPool>& pools16);

// --- Network pools (network_pools.cpp) ---

// Offset and scale of the seven 32-bit planes of network points: longitude, latitude,
// elevation, junction ID (stored as is), and the control point's longitude, latitude and
// elevation.
std::array<std::array<double, 2>, 7> SegmentPlaneRanges(const TileSettings& tile);

// Encodes v as (v - offset) * 4294967295 / scale in double (v itself when the scale is 0),
// truncated toward zero; false below 0 or above 4294967295.
bool Encode32(double v, double offset, double scale, std::uint32_t& q);

// Appends the two 32-bit network pools to `pools32`, straight roads in the first and curved
// ones in the second, and sets each segment's `first` point there.
void BuildNetworkPools(std::vector<SegmentRecord>& segments, const TileSettings& tile,
                       std::vector<PointPool>& pools32);

// --- Command emission (command_emission.cpp) ---

// Appends the command stream: draped, MSL and AGL objects, polygons, terrain patches, networks.
void EmitCommands(const BuildState& state, const PoolNumbers& numbers, DsfFile& dsf);

}  // namespace veltrana::dsflib::detail
