#include "dsflib/dsf_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "dsflib/detail/build_state.h"
#include "dsflib/detail/pool_builder.h"
#include "dsflib/dsf_error.h"
#include "dsflib/number_text.h"
#include "dsflib/tri_stripper.h"

namespace veltrana::dsflib {
namespace detail {
namespace {

constexpr int kMaxDivisions = 64;

// A value with up to 9 decimals and no trailing zeros, for messages.
std::string Number(double v) {
  std::string s;
  AppendFixed(s, v, 9);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string RangeText(const PlaneRange& r) {
  return Number(r.offset) + " to " + Number(r.offset + r.scale);
}

const TileSettings& Checked(const TileSettings& tile) {
  if (!(tile.west < tile.east) || !(tile.south < tile.north))
    throw DsfError("the tile bounds are empty (west must be below east, south below north)");
  if (tile.divisions < 1 || tile.divisions > kMaxDivisions)
    throw DsfError("DIVISIONS must be 1 to " + std::to_string(kMaxDivisions));
  if (!(tile.heightStep > 0.0)) throw DsfError("the HEIGHTS step must be above 0");
  return tile;
}

}  // namespace

BuildState::BuildState(const TileSettings& t)
    : tile(t),
      elevation{t.heightOffset, t.heightStep * 65535.0},
      draped(t.west, t.east, t.south, t.north, t.divisions, 8, {{0.0, 360.0}}, false),
      objects3d(t.west, t.east, t.south, t.north, t.divisions, 4, {{0.0, 360.0}, elevation},
                false) {}

GridFamily& BuildState::Terrain(unsigned depth) {
  auto& family = terrain[depth];
  if (!family) {
    std::vector<PlaneRange> planes{elevation, {-1.0, 2.0}, {-1.0, 2.0}};
    for (unsigned p = 5; p < depth; ++p) planes.push_back({0.0, 1.0});
    family = std::make_unique<GridFamily>(tile.west, tile.east, tile.south, tile.north,
                                          tile.divisions, 1, planes, true);
  }
  return *family;
}

void BuildState::Reject(const char* what, const double* v, unsigned planes,
                        const std::vector<PlaneRange>& others, const char* const* names) const {
  const PlaneRange lon{tile.west, tile.east - tile.west};
  const PlaneRange lat{tile.south, tile.north - tile.south};
  for (unsigned p = 0; p < planes; ++p) {
    const PlaneRange& r = p == 0 ? lon : p == 1 ? lat : others[p - 2];
    std::uint16_t q = 0;
    if (!EncodePlaneValue(v[p], r, q))
      throw DsfError(std::string(what) + " cannot be stored: " + names[p] + " " + Number(v[p]) +
                     " is outside " + RangeText(r));
  }
  throw DsfError(std::string(what) + " cannot be stored: no pool of the tile holds it");
}

void BuildState::PrimitiveOf(std::vector<PointRef>::const_iterator begin, std::size_t n, int type) {
  Primitive prim;
  prim.type = type;
  prim.start = static_cast<std::uint32_t>(refs.size());
  prim.size = static_cast<std::uint32_t>(n);
  prim.pool = begin->pool;
  for (std::size_t i = 0; i < n; ++i) {
    refs.push_back(begin[static_cast<std::ptrdiff_t>(i)]);
    if (begin[static_cast<std::ptrdiff_t>(i)].pool != prim.pool) prim.crossPool = true;
  }
  patch.primitives.push_back(prim);
}

void BuildState::StripPatchTriangles() {
  if (triangles.empty()) return;
  // Vertex ids by (pool, index), which stand for the exact encoded point.
  std::unordered_map<std::uint64_t, std::uint32_t> ids;
  ids.reserve(triangles.size());
  std::vector<PointRef> byId;
  std::vector<std::uint32_t> list;
  list.reserve(triangles.size());
  for (const PointRef& r : triangles) {
    const std::uint64_t key = (static_cast<std::uint64_t>(r.pool) << 32) | r.index;
    const auto [it, added] = ids.try_emplace(key, static_cast<std::uint32_t>(byId.size()));
    if (added) byId.push_back(r);
    list.push_back(it->second);
  }
  const StripSet set = StripTriangles(list);
  std::vector<PointRef> verts;
  for (const auto& strip : set.strips) {
    verts.clear();
    for (const std::uint32_t id : strip) verts.push_back(byId[id]);
    PrimitiveOf(verts.begin(), verts.size(), 1);
  }
  // Left-over triangles: one list per pool, then the triangles that span pools.
  std::vector<std::size_t> order(set.triangles.size() / 3);
  std::iota(order.begin(), order.end(), 0);
  const auto poolOf = [&](std::size_t t) -> std::uint64_t {
    const PointRef& a = byId[set.triangles[3 * t]];
    const PointRef& b = byId[set.triangles[3 * t + 1]];
    const PointRef& c = byId[set.triangles[3 * t + 2]];
    return a.pool == b.pool && b.pool == c.pool ? a.pool : 0x100000000ull;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return poolOf(x) < poolOf(y); });
  for (std::size_t k = 0; k < order.size();) {
    const std::uint64_t pool = poolOf(order[k]);
    verts.clear();
    while (k < order.size() && poolOf(order[k]) == pool && verts.size() + 3 <= kMaxCommandIndices) {
      for (int i = 0; i < 3; ++i) verts.push_back(byId[set.triangles[3 * order[k] + i]]);
      ++k;
    }
    PrimitiveOf(verts.begin(), verts.size(), 0);
  }
  triangles.clear();
}

}  // namespace detail

using detail::BuildPool;
using detail::GridFamily;
using detail::PlaneRange;
using detail::PointRef;

DsfBuilder::DsfBuilder(const TileSettings& tile)
    : state_(std::make_unique<detail::BuildState>(detail::Checked(tile))) {}

DsfBuilder::~DsfBuilder() = default;

void DsfBuilder::SetFilter(std::int32_t filter) {
  state_->filter = filter;
}

void DsfBuilder::AddObject(std::uint32_t def, const double* point) {
  PointRef ref;
  if (!state_->draped.Add(point, ref)) {
    static const char* const names[] = {"longitude", "latitude", "heading"};
    state_->Reject("object", point, 3, {{0.0, 360.0}}, names);
  }
  state_->objects.push_back({ObjectKind::kDraped, state_->filter, def, ref});
}

void DsfBuilder::AddObject3d(std::uint32_t def, const double* point, ObjectKind kind) {
  PointRef ref;
  if (!state_->objects3d.Add(point, ref)) {
    static const char* const names[] = {"longitude", "latitude", "heading", "elevation"};
    state_->Reject("object", point, 4, {{0.0, 360.0}, state_->elevation}, names);
  }
  state_->objects.push_back({kind, state_->filter, def, ref});
}

void DsfBuilder::BeginPatch(std::uint32_t def, float nearLod, float farLod, std::uint32_t flags,
                            unsigned depth) {
  if (depth < detail::kMinPatchDepth || depth > detail::kMaxPatchDepth)
    throw DsfError("a patch holds 5 to 9 coordinates per vertex, not " + std::to_string(depth));
  detail::BuildState& m = *state_;
  m.patch = detail::Patch{def, nearLod, farLod, flags, depth, {}};
  m.inPatch = true;
  m.Terrain(depth);
}

void DsfBuilder::BeginPrimitive(int type) {
  state_->primitiveType = type;
  state_->primitive.clear();
}

void DsfBuilder::AddPatchVertex(const double* point) {
  detail::BuildState& m = *state_;
  GridFamily& family = m.Terrain(m.patch.depth);
  PointRef ref;
  if (!family.Add(point, ref)) {
    static const char* const names[] = {"longitude", "latitude", "elevation",
                                        "normal x",  "normal z", "s",
                                        "t",         "second s", "second t"};
    std::vector<PlaneRange> others{m.elevation, {-1.0, 2.0}, {-1.0, 2.0}};
    for (unsigned p = 5; p < m.patch.depth; ++p) others.push_back({0.0, 1.0});
    m.Reject("vertex", point, m.patch.depth, others, names);
  }
  m.primitive.push_back(ref);
}

std::size_t DsfBuilder::EndPrimitive() {
  detail::BuildState& m = *state_;
  const std::size_t n = m.primitive.size();
  if (n == 0) return 0;
  if (m.primitiveType == 0) {
    m.triangles.insert(m.triangles.end(), m.primitive.begin(), m.primitive.end());
  } else {
    m.PrimitiveOf(m.primitive.cbegin(), n, m.primitiveType);
  }
  m.primitive.clear();
  return n;
}

std::size_t DsfBuilder::EndPatch() {
  detail::BuildState& m = *state_;
  m.StripPatchTriangles();
  // Primitives of one pool first, by pool, then those that span pools.
  std::stable_sort(m.patch.primitives.begin(), m.patch.primitives.end(),
                   [](const detail::Primitive& a, const detail::Primitive& b) {
                     const std::uint64_t ka = a.crossPool ? 0x100000000ull : a.pool;
                     const std::uint64_t kb = b.crossPool ? 0x100000000ull : b.pool;
                     return ka < kb;
                   });
  const std::size_t count = m.patch.primitives.size();
  if (count > 0) m.patches.push_back(std::move(m.patch));
  m.patch = detail::Patch{};
  m.inPatch = false;
  return count;
}

void DsfBuilder::AddPolygon(std::uint32_t def, std::uint32_t param, unsigned depth,
                            const std::vector<std::vector<double>>& windings) {
  detail::BuildState& m = *state_;
  if (windings.size() > 255) throw DsfError("a polygon holds at most 255 windings");
  std::size_t points = 0;
  for (const auto& w : windings) points += w.size() / depth;
  if (points > detail::kPoolCapacity) throw DsfError("a polygon holds at most 65535 points");
  const std::uint32_t target =
      detail::ChoosePolygonPool(m.polygonPools, m.tile.divisions, windings, depth, param, points);
  BuildPool& pool = m.polygonPools[target].pool;
  detail::PolygonRecord rec{m.filter, def, param, depth, target, pool.Count(), {}};
  std::vector<std::uint16_t> q(depth);
  for (const auto& w : windings) {
    for (std::size_t i = 0; i < w.size(); i += depth) {
      pool.Encode(&w[i], q.data());
      pool.Add(q.data(), false);
    }
    rec.windingSizes.push_back(static_cast<std::uint32_t>(w.size() / depth));
  }
  m.polygons.push_back(std::move(rec));
}

void DsfBuilder::AddSegment(std::uint32_t def, std::uint32_t subtype, bool curved,
                            std::vector<double> points) {
  detail::BuildState& m = *state_;
  const unsigned planes = curved ? 7 : 4;
  if (points.size() / planes > 65535)
    throw DsfError("a network segment holds at most 65535 points");
  const auto ranges = detail::SegmentPlaneRanges(m.tile);
  static const char* const names[] = {"longitude",        "latitude",          "elevation",
                                      "junction ID",      "control longitude", "control latitude",
                                      "control elevation"};
  for (std::size_t i = 0; i < points.size(); i += planes) {
    for (unsigned p = 0; p < planes; ++p) {
      std::uint32_t q = 0;
      if (!detail::Encode32(points[i + p], ranges[p][0], ranges[p][1], q)) {
        const std::string range =
            p == 3 ? "0 to 4294967295" : detail::RangeText({ranges[p][0], ranges[p][1]});
        throw DsfError("road point cannot be stored: " + std::string(names[p]) + " " +
                       detail::Number(points[i + p]) + " is outside " + range);
      }
    }
  }
  m.segments.push_back({m.filter, def, subtype, curved, std::move(points)});
}

// Three steps: the 16-bit pools get their final numbers, the roads fill the 32-bit pools, and
// the commands go out in their fixed order.
void DsfBuilder::Finish(DsfFile& dsf) {
  detail::BuildState& m = *state_;
  const detail::PoolNumbers numbers = detail::NumberPools(m, dsf.pools16);
  detail::BuildNetworkPools(m.segments, m.tile, dsf.pools32);
  detail::EmitCommands(m, numbers, dsf);
}

}  // namespace veltrana::dsflib
