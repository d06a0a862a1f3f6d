#include "dsflib/dsf_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "dsflib/detail/pool_builder.h"
#include "dsflib/dsf_error.h"
#include "dsflib/number_text.h"
#include "dsflib/tri_stripper.h"

namespace veltrana::dsflib {
namespace {

using detail::BuildPool;
using detail::GridFamily;
using detail::PlaneRange;
using detail::PointRef;

constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
constexpr unsigned kMinDepth = 5;
constexpr unsigned kMaxDepth = 9;
constexpr std::size_t kMaxCommandIndices = 255;
constexpr int kMaxDivisions = 64;

struct Primitive {
  int type = 0;
  std::uint32_t start = 0;  // into Impl::refs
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
  int rank;
  BuildPool pool;
};

struct PolygonRecord {
  std::int32_t filter;
  std::uint32_t def;
  std::uint32_t param;
  unsigned depth;
  std::uint32_t pool;  // into Impl::polygonPools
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

bool Encode32(double v, double offset, double scale, std::uint32_t& q) {
  const double t = scale == 0.0 ? v : (v - offset) * 4294967295.0 / scale;
  if (!(t >= 0.0 && t <= 4294967295.0)) return false;
  q = static_cast<std::uint32_t>(t);
  return true;
}

// Writes commands, sending register changes only when a value changes.
class Emitter {
 public:
  explicit Emitter(DsfFile& dsf) : dsf_(dsf) {}

  void Simple(Op op, std::uint32_t value = 0) {
    Command c;
    c.op = op;
    c.value = value;
    dsf_.commands.push_back(c);
  }
  void Pool(std::uint32_t pool) { Set(pool_, pool, Op::kPoolSelect); }
  void Definition(std::uint32_t def) {
    Set(def_, def,
        def < 256     ? Op::kDefinition8
        : def < 65536 ? Op::kDefinition16
                      : Op::kDefinition32);
  }
  void Subtype(std::uint32_t subtype) { Set(subtype_, subtype, Op::kRoadSubtype); }
  void JunctionOffset(std::uint32_t offset) { Set(junction_, offset, Op::kJunctionOffset); }
  std::uint32_t Junction() const { return junction_; }
  void Comment(std::uint16_t type, std::int32_t value) {
    Command c;
    c.op = Op::kComment8;
    c.listStart = static_cast<std::uint32_t>(dsf_.commentData.size());
    c.listSize = 6;
    const auto raw = static_cast<std::uint32_t>(value);
    const char bytes[6] = {
        static_cast<char>(type & 0xFF),        static_cast<char>(type >> 8),
        static_cast<char>(raw & 0xFF),         static_cast<char>((raw >> 8) & 0xFF),
        static_cast<char>((raw >> 16) & 0xFF), static_cast<char>(raw >> 24)};
    dsf_.commentData.append(bytes, 6);
    dsf_.commands.push_back(c);
  }
  void Filter(std::int32_t filter) {
    if (filter == filter_) return;
    Comment(kFilterComment, filter);
    filter_ = filter;
  }
  void Range(Op op, std::uint32_t first, std::uint32_t end, std::uint32_t value = 0) {
    Command c;
    c.op = op;
    c.value = value;
    c.first = first;
    c.end = end;
    dsf_.commands.push_back(c);
  }
  void List(Op op, const std::vector<std::uint32_t>& values, std::uint32_t value = 0) {
    Command c;
    c.op = op;
    c.value = value;
    c.listStart = static_cast<std::uint32_t>(dsf_.indices.size());
    c.listSize = static_cast<std::uint32_t>(values.size());
    dsf_.indices.insert(dsf_.indices.end(), values.begin(), values.end());
    dsf_.commands.push_back(c);
  }
  void Patch(std::uint32_t flags, float nearLod, float farLod) {
    Command c;
    c.op = Op::kPatchFlagsLod;
    c.value = flags;
    c.nearLod = nearLod;
    c.farLod = farLod;
    dsf_.commands.push_back(c);
  }

 private:
  // Sends `op` with the new value only when the register holds another one.
  void Set(std::uint32_t& reg, std::uint32_t value, Op op) {
    if (value == reg) return;
    Simple(op, value);
    reg = value;
  }

  DsfFile& dsf_;
  std::uint32_t pool_ = kUnset;
  std::uint32_t def_ = kUnset;
  std::uint32_t subtype_ = kUnset;
  std::uint32_t junction_ = kUnset;
  std::int32_t filter_ = -1;
};

}  // namespace

struct DsfBuilder::Impl {
  explicit Impl(const TileSettings& t)
      : tile(t),
        elevation{t.heightOffset, t.heightStep * 65535.0},
        draped(t.west, t.east, t.south, t.north, t.divisions, 8, {{0.0, 360.0}}, false),
        objects3d(t.west, t.east, t.south, t.north, t.divisions, 4, {{0.0, 360.0}, elevation},
                  false) {}

  // Offset and scale of the seven 32-bit planes of network points: longitude, latitude,
  // elevation, junction ID (stored as is), and the control point's longitude, latitude and
  // elevation.
  std::array<std::array<double, 2>, 7> SegmentPlaneRanges() const {
    return {{{tile.west, tile.east - tile.west},
             {tile.south, tile.north - tile.south},
             {-32768.0, 65535.0},
             {0.0, 0.0},
             {tile.west, tile.east - tile.west},
             {tile.south, tile.north - tile.south},
             {-32768.0, 65535.0}}};
  }

  GridFamily& Terrain(unsigned depth) {
    auto& family = terrain[depth];
    if (!family) {
      std::vector<PlaneRange> planes{elevation, {-1.0, 2.0}, {-1.0, 2.0}};
      for (unsigned p = 5; p < depth; ++p) planes.push_back({0.0, 1.0});
      family = std::make_unique<GridFamily>(tile.west, tile.east, tile.south, tile.north,
                                            tile.divisions, 1, planes, true);
    }
    return *family;
  }

  // Says which plane of a point keeps it out of every pool of a family.
  [[noreturn]] void Reject(const char* what, const double* v, unsigned planes,
                           const std::vector<PlaneRange>& others, const char* const* names) const {
    const PlaneRange lon{tile.west, tile.east - tile.west};
    const PlaneRange lat{tile.south, tile.north - tile.south};
    for (unsigned p = 0; p < planes; ++p) {
      const PlaneRange& r = p == 0 ? lon : p == 1 ? lat : others[p - 2];
      std::uint16_t q = 0;
      if (!detail::EncodePlaneValue(v[p], r, q))
        throw DsfError(std::string(what) + " cannot be stored: " + names[p] + " " + Number(v[p]) +
                       " is outside " + RangeText(r));
    }
    throw DsfError(std::string(what) + " cannot be stored: no pool of the tile holds it");
  }

  std::size_t PrimitiveOf(std::vector<PointRef>::const_iterator begin, std::size_t n, int type) {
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
    return n;
  }

  void StripPatchTriangles() {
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
      while (k < order.size() && poolOf(order[k]) == pool &&
             verts.size() + 3 <= kMaxCommandIndices) {
        for (int i = 0; i < 3; ++i) verts.push_back(byId[set.triangles[3 * order[k] + i]]);
        ++k;
      }
      PrimitiveOf(verts.begin(), verts.size(), 0);
    }
    triangles.clear();
  }

  TileSettings tile;
  PlaneRange elevation;
  std::int32_t filter = -1;
  GridFamily draped;
  GridFamily objects3d;
  std::array<std::unique_ptr<GridFamily>, kMaxDepth + 1> terrain;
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

namespace {

const TileSettings& Checked(const TileSettings& tile) {
  if (!(tile.west < tile.east) || !(tile.south < tile.north))
    throw DsfError("the tile bounds are empty (west must be below east, south below north)");
  if (tile.divisions < 1 || tile.divisions > kMaxDivisions)
    throw DsfError("DIVISIONS must be 1 to " + std::to_string(kMaxDivisions));
  if (!(tile.heightStep > 0.0)) throw DsfError("the HEIGHTS step must be above 0");
  return tile;
}

}  // namespace

DsfBuilder::DsfBuilder(const TileSettings& tile) : impl_(std::make_unique<Impl>(Checked(tile))) {}

DsfBuilder::~DsfBuilder() = default;

void DsfBuilder::SetFilter(std::int32_t filter) {
  impl_->filter = filter;
}

void DsfBuilder::AddObject(std::uint32_t def, const double* point) {
  PointRef ref;
  if (!impl_->draped.Add(point, ref)) {
    static const char* const names[] = {"longitude", "latitude", "heading"};
    impl_->Reject("object", point, 3, {{0.0, 360.0}}, names);
  }
  impl_->objects.push_back({ObjectKind::kDraped, impl_->filter, def, ref});
}

void DsfBuilder::AddObject3d(std::uint32_t def, const double* point, ObjectKind kind) {
  PointRef ref;
  if (!impl_->objects3d.Add(point, ref)) {
    static const char* const names[] = {"longitude", "latitude", "heading", "elevation"};
    impl_->Reject("object", point, 4, {{0.0, 360.0}, impl_->elevation}, names);
  }
  impl_->objects.push_back({kind, impl_->filter, def, ref});
}

void DsfBuilder::BeginPatch(std::uint32_t def, float nearLod, float farLod, std::uint32_t flags,
                            unsigned depth) {
  if (depth < kMinDepth || depth > kMaxDepth)
    throw DsfError("a patch holds 5 to 9 coordinates per vertex, not " + std::to_string(depth));
  Impl& m = *impl_;
  m.patch = Patch{def, nearLod, farLod, flags, depth, {}};
  m.inPatch = true;
  m.Terrain(depth);
}

void DsfBuilder::BeginPrimitive(int type) {
  impl_->primitiveType = type;
  impl_->primitive.clear();
}

void DsfBuilder::AddPatchVertex(const double* point) {
  Impl& m = *impl_;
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
  Impl& m = *impl_;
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
  Impl& m = *impl_;
  m.StripPatchTriangles();
  // Primitives of one pool first, by pool, then those that span pools.
  std::stable_sort(m.patch.primitives.begin(), m.patch.primitives.end(),
                   [](const Primitive& a, const Primitive& b) {
                     const std::uint64_t ka = a.crossPool ? 0x100000000ull : a.pool;
                     const std::uint64_t kb = b.crossPool ? 0x100000000ull : b.pool;
                     return ka < kb;
                   });
  const std::size_t count = m.patch.primitives.size();
  if (count > 0) m.patches.push_back(std::move(m.patch));
  m.patch = Patch{};
  m.inPatch = false;
  return count;
}

void DsfBuilder::AddPolygon(std::uint32_t def, std::uint32_t param, unsigned depth,
                            const std::vector<std::vector<double>>& windings) {
  Impl& m = *impl_;
  if (windings.size() > 255) throw DsfError("a polygon holds at most 255 windings");
  std::size_t points = 0;
  for (const auto& w : windings) points += w.size() / depth;
  if (points > detail::kPoolCapacity) throw DsfError("a polygon holds at most 65535 points");
  const std::string roles = PolygonRoles(depth, param);
  const int rank = PolygonRank(depth, param);

  std::vector<std::uint16_t> q(depth);
  const auto fits = [&](const BuildPool& pool) {
    if (pool.Count() + points > detail::kPoolCapacity) return false;
    for (const auto& w : windings)
      for (std::size_t i = 0; i < w.size(); i += depth)
        if (!pool.Encode(&w[i], q.data())) return false;
    return true;
  };
  std::uint32_t target = kUnset;
  for (std::size_t k = 0; k < m.polygonPools.size() && target == kUnset; ++k)
    if (m.polygonPools[k].rank == rank && fits(m.polygonPools[k].pool))
      target = static_cast<std::uint32_t>(k);

  if (target == kUnset) {
    // A new pool around the polygon: lon/lat snapped to the coarsest grid of D, D/2, ... cells
    // per degree whose cell is as large as the box; other planes from floor(min) to ceil(max),
    // covering at least 0..1.
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    std::vector<double> gLo(depth, INFINITY), gHi(depth, -INFINITY);
    for (const auto& w : windings) {
      for (std::size_t i = 0; i < w.size(); i += depth) {
        for (unsigned p = 0; p < depth; ++p) {
          const double v = w[i + p];
          if (roles[p] == 'g') {
            gLo[p] = std::min(gLo[p], v);
            gHi[p] = std::max(gHi[p], v);
          } else {
            const int axis = roles[p] == 'x' ? 0 : 1;
            lo[axis] = std::min(lo[axis], v);
            hi[axis] = std::max(hi[axis], v);
          }
        }
      }
    }
    int n = std::max(m.tile.divisions, 1);
    while (n > 1 && (1.0 / n < hi[0] - lo[0] || 1.0 / n < hi[1] - lo[1])) n /= 2;
    PlaneRange axis[2];
    for (int a = 0; a < 2; ++a) {
      const double snappedLo = std::floor(lo[a] * n) / n;
      double snappedHi = std::ceil(hi[a] * n) / n;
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
        const double a = std::min(std::floor(gLo[p]), 0.0);
        const double b = std::max(std::ceil(gHi[p]), 1.0);
        ranges.push_back({a, b - a});
      }
    }
    m.polygonPools.push_back({rank, BuildPool(ranges)});
    if (!fits(m.polygonPools.back().pool))
      throw DsfError("polygon cannot be stored in a point pool");
    target = static_cast<std::uint32_t>(m.polygonPools.size() - 1);
  }
  BuildPool& pool = m.polygonPools[target].pool;
  PolygonRecord rec{m.filter, def, param, depth, target, pool.Count(), {}};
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
  Impl& m = *impl_;
  const unsigned planes = curved ? 7 : 4;
  if (points.size() / planes > 65535)
    throw DsfError("a network segment holds at most 65535 points");
  const auto ranges = m.SegmentPlaneRanges();
  static const char* const names[] = {"longitude",        "latitude",          "elevation",
                                      "junction ID",      "control longitude", "control latitude",
                                      "control elevation"};
  for (std::size_t i = 0; i < points.size(); i += planes) {
    for (unsigned p = 0; p < planes; ++p) {
      std::uint32_t q = 0;
      if (!Encode32(points[i + p], ranges[p][0], ranges[p][1], q)) {
        const std::string range =
            p == 3 ? "0 to 4294967295" : RangeText({ranges[p][0], ranges[p][1]});
        throw DsfError("road point cannot be stored: " + std::string(names[p]) + " " +
                       Number(points[i + p]) + " is outside " + range);
      }
    }
  }
  m.segments.push_back({m.filter, def, subtype, curved, std::move(points)});
}

void DsfBuilder::Finish(DsfFile& dsf) {
  Impl& m = *impl_;
  // Final 16-bit pool numbers: draped objects, 3-D objects, terrain by depth, polygons by kind;
  // empty pools are left out.
  std::vector<GridFamily*> families{&m.draped, &m.objects3d};
  for (unsigned d = kMinDepth; d <= kMaxDepth; ++d)
    if (m.terrain[d]) families.push_back(m.terrain[d].get());
  std::vector<std::vector<std::uint32_t>> number(families.size());
  std::uint32_t next = 0;
  for (std::size_t f = 0; f < families.size(); ++f) {
    for (const BuildPool& pool : families[f]->Pools()) {
      number[f].push_back(pool.Count() > 0 ? next : kUnset);
      if (pool.Count() > 0) {
        dsf.pools16.push_back(pool.Finish());
        ++next;
      }
    }
  }
  std::vector<std::uint32_t> polygonOrder(m.polygonPools.size());
  std::iota(polygonOrder.begin(), polygonOrder.end(), 0);
  std::stable_sort(polygonOrder.begin(), polygonOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
    return m.polygonPools[a].rank < m.polygonPools[b].rank;
  });
  std::vector<std::uint32_t> polygonNumber(m.polygonPools.size());
  for (const std::uint32_t k : polygonOrder) {
    polygonNumber[k] = next++;
    dsf.pools16.push_back(m.polygonPools[k].pool.Finish());
  }
  if (dsf.pools16.size() > 65535) throw DsfError("more than 65535 point pools");
  const std::size_t terrainFamily0 = 2;
  std::array<std::size_t, kMaxDepth + 1> familyOfDepth{};
  for (unsigned d = kMinDepth, f = terrainFamily0; d <= kMaxDepth; ++d)
    if (m.terrain[d]) familyOfDepth[d] = f++;

  // Network pools: straight roads in 32-bit pool 0, curved ones in pool 1. The segments, in
  // text order, are sorted twice by point count, longest first, and go into their pools in that
  // order. std::sort is not stable: past 16 segments its order of equal counts is part of the
  // file layout, so no tie-break is added.
  std::vector<std::size_t> byLength(m.segments.size());
  std::iota(byLength.begin(), byLength.end(), 0);
  const auto pointCount = [&](std::size_t s) {
    return m.segments[s].points.size() / (m.segments[s].curved ? 7 : 4);
  };
  for (int pass = 0; pass < 2; ++pass) {
    std::sort(byLength.begin(), byLength.end(),
              [&](std::size_t a, std::size_t b) { return pointCount(a) > pointCount(b); });
  }
  for (int curved = 0; curved < 2; ++curved) {
    PointPool pool;
    const unsigned planes = curved ? 7 : 4;
    std::vector<std::size_t> order;
    for (const std::size_t s : byLength)
      if (m.segments[s].curved == (curved == 1)) order.push_back(s);
    const auto ranges = m.SegmentPlaneRanges();
    std::vector<std::vector<std::uint32_t>> planesData(planes);
    for (const std::size_t s : order) {
      SegmentRecord& seg = m.segments[s];
      seg.first = static_cast<std::uint32_t>(planesData[0].size());
      for (std::size_t i = 0; i < seg.points.size(); i += planes) {
        for (unsigned p = 0; p < planes; ++p) {
          std::uint32_t q = 0;
          Encode32(seg.points[i + p], ranges[p][0], ranges[p][1], q);
          planesData[p].push_back(q);
        }
      }
    }
    if (curved == 0 || !order.empty()) {
      pool.planes = static_cast<std::uint8_t>(planes);
      pool.count = static_cast<std::uint32_t>(planesData[0].size());
      for (unsigned p = 0; p < planes; ++p) {
        pool.encodings.push_back(PlaneEncoding::kRunLengthDifferenced);
        pool.values.insert(pool.values.end(), planesData[p].begin(), planesData[p].end());
        pool.scales.push_back({static_cast<float>(ranges[p][1]), static_cast<float>(ranges[p][0])});
      }
    }
    dsf.pools32.push_back(std::move(pool));
  }

  Emitter out(dsf);
  out.JunctionOffset(0);

  // Objects: draped, MSL, AGL; each by filter, definition, pool and index.
  std::vector<std::size_t> order(m.objects.size());
  std::iota(order.begin(), order.end(), 0);
  const auto finalPool = [&](const ObjectRecord& o) {
    return number[o.kind == ObjectKind::kDraped ? 0 : 1][o.ref.pool];
  };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const ObjectRecord& x = m.objects[a];
    const ObjectRecord& y = m.objects[b];
    if (x.kind != y.kind) return x.kind < y.kind;
    if (x.filter != y.filter) return x.filter < y.filter;
    if (x.def != y.def) return x.def < y.def;
    if (finalPool(x) != finalPool(y)) return finalPool(x) < finalPool(y);
    return x.ref.index < y.ref.index;
  });
  bool aglStarted = false;
  for (std::size_t k = 0; k < order.size();) {
    const ObjectRecord& o = m.objects[order[k]];
    if (o.kind == ObjectKind::kAgl && !aglStarted) {
      out.Comment(kAglComment, 1);
      aglStarted = true;
    }
    out.Filter(o.filter);
    out.Definition(o.def);
    const std::uint32_t pool = finalPool(o);
    out.Pool(pool);
    std::size_t run = 1;
    while (k + run < order.size()) {
      const ObjectRecord& n = m.objects[order[k + run]];
      if (n.kind != o.kind || n.filter != o.filter || n.def != o.def || finalPool(n) != pool ||
          n.ref.index != o.ref.index + run)
        break;
      ++run;
    }
    if (run == 1) {
      out.Range(Op::kObject, o.ref.index, 0);
    } else {
      out.Range(Op::kObjectRange, o.ref.index, o.ref.index + static_cast<std::uint32_t>(run));
    }
    k += run;
  }

  // Polygons, from text order, by filter, kind, depth, definition, the pool's creation number
  // within its kind, and param. Like the objects and roads this uses std::sort without a
  // tie-break: equal polygons past 16 come out in std::sort's order, which draw order follows.
  std::vector<std::size_t> polys(m.polygons.size());
  std::iota(polys.begin(), polys.end(), 0);
  std::sort(polys.begin(), polys.end(), [&](std::size_t a, std::size_t b) {
    const PolygonRecord& x = m.polygons[a];
    const PolygonRecord& y = m.polygons[b];
    const int xRank = m.polygonPools[x.pool].rank;
    const int yRank = m.polygonPools[y.pool].rank;
    if (x.filter != y.filter) return x.filter < y.filter;
    if (xRank != yRank) return xRank < yRank;
    if (x.depth != y.depth) return x.depth < y.depth;
    if (x.def != y.def) return x.def < y.def;
    if (x.pool != y.pool) return x.pool < y.pool;
    return x.param < y.param;
  });
  for (const std::size_t k : polys) {
    const PolygonRecord& p = m.polygons[k];
    out.Filter(p.filter);
    out.Definition(p.def);
    out.Pool(polygonNumber[p.pool]);
    if (p.windingSizes.size() == 1) {
      out.Range(Op::kPolygonRange, p.first, p.first + p.windingSizes[0], p.param);
    } else {
      std::vector<std::uint32_t> bounds{p.first};
      for (const std::uint32_t n : p.windingSizes) bounds.push_back(bounds.back() + n);
      out.List(Op::kNestedPolygonRange, bounds, p.param);
    }
  }

  // Terrain patches; they carry no filter.
  if (!m.patches.empty()) out.Filter(-1);
  std::vector<std::uint32_t> indices;
  for (const Patch& patch : m.patches) {
    const auto& numbers = number[familyOfDepth[patch.depth]];
    out.Definition(patch.def);
    out.Pool(numbers[m.refs[patch.primitives.front().start].pool]);
    out.Patch(patch.flags, patch.nearLod, patch.farLod);
    for (const Primitive& prim : patch.primitives) {
      const PointRef* v = m.refs.data() + prim.start;
      const int base = prim.type == 0 ? 23 : prim.type == 1 ? 26 : 29;
      indices.clear();
      if (prim.crossPool) {
        for (std::uint32_t i = 0; i < prim.size; ++i) {
          indices.push_back(numbers[v[i].pool]);
          indices.push_back(v[i].index);
        }
        out.List(static_cast<Op>(base + 1), indices);
        continue;
      }
      out.Pool(numbers[prim.pool]);
      bool consecutive = true;
      for (std::uint32_t i = 1; i < prim.size && consecutive; ++i)
        consecutive = v[i].index == v[i - 1].index + 1;
      if (consecutive) {
        out.Range(static_cast<Op>(base + 2), v[0].index, v[0].index + prim.size);
      } else {
        for (std::uint32_t i = 0; i < prim.size; ++i) indices.push_back(v[i].index);
        out.List(static_cast<Op>(base), indices);
      }
    }
  }

  // Networks by filter, curved first, definition, road subtype and place in their pool.
  std::vector<std::size_t> segs(m.segments.size());
  std::iota(segs.begin(), segs.end(), 0);
  std::sort(segs.begin(), segs.end(), [&](std::size_t a, std::size_t b) {
    const SegmentRecord& x = m.segments[a];
    const SegmentRecord& y = m.segments[b];
    if (x.filter != y.filter) return x.filter < y.filter;
    if (x.curved != y.curved) return x.curved;
    if (x.def != y.def) return x.def < y.def;
    if (x.subtype != y.subtype) return x.subtype < y.subtype;
    return x.first < y.first;
  });
  for (const std::size_t k : segs) {
    const SegmentRecord& s = m.segments[k];
    const auto n = static_cast<std::uint32_t>(s.points.size() / (s.curved ? 7 : 4));
    out.Filter(s.filter);
    out.Definition(s.def);
    out.Pool(s.curved ? 1 : 0);
    out.Subtype(s.subtype);
    if (s.first < out.Junction() || s.first + n - out.Junction() > 65535)
      out.JunctionOffset(s.first);
    const std::uint32_t first = s.first - out.Junction();
    out.Range(Op::kNetworkChainRange, first, first + n);
  }
}

}  // namespace veltrana::dsflib
