// The command stream of a built DSF: objects, polygons, terrain patches and roads, each group
// in a fixed order, with register changes sent only when a value changes.

#include <algorithm>
#include <numeric>

#include "dsflib/detail/build_state.h"

namespace veltrana::dsflib::detail {
namespace {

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

std::uint32_t FinalPool(const PoolNumbers& numbers, const ObjectRecord& o) {
  return (o.kind == ObjectKind::kDraped ? numbers.draped : numbers.objects3d)[o.ref.pool];
}

// Objects by kind (draped, MSL, AGL), filter, definition, pool and index.
std::vector<std::size_t> ObjectOrder(const std::vector<ObjectRecord>& objects,
                                     const PoolNumbers& numbers) {
  std::vector<std::size_t> order(objects.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const ObjectRecord& x = objects[a];
    const ObjectRecord& y = objects[b];
    if (x.kind != y.kind) return x.kind < y.kind;
    if (x.filter != y.filter) return x.filter < y.filter;
    if (x.def != y.def) return x.def < y.def;
    if (FinalPool(numbers, x) != FinalPool(numbers, y))
      return FinalPool(numbers, x) < FinalPool(numbers, y);
    return x.ref.index < y.ref.index;
  });
  return order;
}

// One command per run of objects with consecutive indices in one pool; the first AGL object is
// preceded by the AGL comment.
void EmitObjects(const std::vector<ObjectRecord>& objects, const PoolNumbers& numbers,
                 Emitter& out) {
  const std::vector<std::size_t> order = ObjectOrder(objects, numbers);
  bool aglStarted = false;
  for (std::size_t k = 0; k < order.size();) {
    const ObjectRecord& o = objects[order[k]];
    if (o.kind == ObjectKind::kAgl && !aglStarted) {
      out.Comment(kAglComment, 1);
      aglStarted = true;
    }
    out.Filter(o.filter);
    out.Definition(o.def);
    const std::uint32_t pool = FinalPool(numbers, o);
    out.Pool(pool);
    std::size_t run = 1;
    while (k + run < order.size()) {
      const ObjectRecord& n = objects[order[k + run]];
      if (n.kind != o.kind || n.filter != o.filter || n.def != o.def ||
          FinalPool(numbers, n) != pool || n.ref.index != o.ref.index + run)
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
}

// Polygons, from text order, by filter, kind, depth, definition, the pool's creation number
// within its kind, and param. Like the objects and roads this uses std::sort without a
// tie-break: equal polygons past 16 come out in std::sort's order, which draw order follows.
void EmitPolygons(const BuildState& state, const PoolNumbers& numbers, Emitter& out) {
  const std::vector<PolygonRecord>& polygons = state.polygons;
  std::vector<std::size_t> order(polygons.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const PolygonRecord& x = polygons[a];
    const PolygonRecord& y = polygons[b];
    const int xRank = state.polygonPools[x.pool].rank;
    const int yRank = state.polygonPools[y.pool].rank;
    if (x.filter != y.filter) return x.filter < y.filter;
    if (xRank != yRank) return xRank < yRank;
    if (x.depth != y.depth) return x.depth < y.depth;
    if (x.def != y.def) return x.def < y.def;
    if (x.pool != y.pool) return x.pool < y.pool;
    return x.param < y.param;
  });
  for (const std::size_t k : order) {
    const PolygonRecord& p = polygons[k];
    out.Filter(p.filter);
    out.Definition(p.def);
    out.Pool(numbers.polygons[p.pool]);
    if (p.windingSizes.size() == 1) {
      out.Range(Op::kPolygonRange, p.first, p.first + p.windingSizes[0], p.param);
    } else {
      std::vector<std::uint32_t> bounds{p.first};
      for (const std::uint32_t n : p.windingSizes) bounds.push_back(bounds.back() + n);
      out.List(Op::kNestedPolygonRange, bounds, p.param);
    }
  }
}

// A primitive as a cross-pool list, an index range or an index list, whichever fits.
void EmitPrimitive(const Primitive& prim, const PointRef* v,
                   const std::vector<std::uint32_t>& numbers, std::vector<std::uint32_t>& indices,
                   Emitter& out) {
  const int base = prim.type == 0 ? 23 : prim.type == 1 ? 26 : 29;
  indices.clear();
  if (prim.crossPool) {
    for (std::uint32_t i = 0; i < prim.size; ++i) {
      indices.push_back(numbers[v[i].pool]);
      indices.push_back(v[i].index);
    }
    out.List(static_cast<Op>(base + 1), indices);
    return;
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

// Terrain patches in text order; they carry no filter.
void EmitPatches(const BuildState& state, const PoolNumbers& numbers, Emitter& out) {
  if (!state.patches.empty()) out.Filter(-1);
  std::vector<std::uint32_t> indices;
  for (const Patch& patch : state.patches) {
    const std::vector<std::uint32_t>& terrain = numbers.terrain[patch.depth];
    out.Definition(patch.def);
    out.Pool(terrain[state.refs[patch.primitives.front().start].pool]);
    out.Patch(patch.flags, patch.nearLod, patch.farLod);
    for (const Primitive& prim : patch.primitives)
      EmitPrimitive(prim, state.refs.data() + prim.start, terrain, indices, out);
  }
}

// Networks by filter, curved first, definition, road subtype and place in their pool.
void EmitNetworks(const std::vector<SegmentRecord>& segments, Emitter& out) {
  std::vector<std::size_t> order(segments.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const SegmentRecord& x = segments[a];
    const SegmentRecord& y = segments[b];
    if (x.filter != y.filter) return x.filter < y.filter;
    if (x.curved != y.curved) return x.curved;
    if (x.def != y.def) return x.def < y.def;
    if (x.subtype != y.subtype) return x.subtype < y.subtype;
    return x.first < y.first;
  });
  for (const std::size_t k : order) {
    const SegmentRecord& s = segments[k];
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

}  // namespace

void EmitCommands(const BuildState& state, const PoolNumbers& numbers, DsfFile& dsf) {
  Emitter out(dsf);
  out.JunctionOffset(0);
  EmitObjects(state.objects, numbers, out);
  EmitPolygons(state, numbers, out);
  EmitPatches(state, numbers, out);
  EmitNetworks(state.segments, out);
}

}  // namespace veltrana::dsflib::detail
