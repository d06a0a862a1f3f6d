/*
 * Replays the command stream of a DSF against its point pools and reports the resulting geometry
 * to a GeometryVisitor. Select commands only set registers such as the current pool, definition
 * and road subtype; geometry commands read them, decode points to doubles and make nested begin
 * and end calls on the visitor. Registers keep their values until changed, so the result of a
 * command depends on those before it. Bad input throws DsfFormatError with the offset of the
 * command at fault, by which time the visitor may already have received calls.
 */
#include "dsflib/geometry_walk.h"

#include <cstring>
#include <string>
#include <vector>

#include "dsflib/dsf_error.h"

namespace veltrana::dsflib {
namespace {

// Marks a register that no command has set yet, so that geometry relying on it fails instead of
// using entry 0.
constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

// Holds the registers for one pass over the commands. They are not reset by Run, so each walk
// needs a fresh Walker.
class Walker {
 public:
  Walker(const DsfFile& dsf, GeometryVisitor& visitor) : dsf_(dsf), v_(visitor) {}

  void Run() {
    for (const Command& c : dsf_.commands) {
      // Set before the step so that Fail reports the command being executed.
      at_ = c.offset;
      Step(c);
    }
    // No command closes a patch explicitly. It ends when the next patch starts or the stream runs
    // out, so objects, roads and polygons in between reach the visitor while the patch is still
    // open.
    if (inPatch_) v_.EndPatch();
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw DsfFormatError(what, at_); }

  // Takes the pool number as an argument because cross-pool primitives name a pool for each vertex
  // instead of using the register.
  const PointPool& Pool16(std::uint32_t pool) const {
    if (pool == kUnset) Fail("geometry before any pool select");
    if (pool >= dsf_.pools16.size())
      Fail("16-bit pool " + std::to_string(pool) + " does not exist");
    return dsf_.pools16[pool];
  }
  // Reads the same register as the 16-bit geometry does, but looks it up among the 32-bit pools.
  const PointPool& Pool32() const {
    if (pool_ == kUnset) Fail("network before any pool select");
    if (pool_ >= dsf_.pools32.size())
      Fail("32-bit pool " + std::to_string(pool_) + " does not exist");
    return dsf_.pools32[pool_];
  }
  // Objects, polygons, roads and patches share this one register, and the visitor call it is
  // passed to tells which kind of definition is meant.
  std::uint32_t Definition() const {
    if (def_ == kUnset) Fail("geometry before any definition select");
    return def_;
  }

  // Decodes point `index` of `pool` into point_.
  const double* Point(const PointPool& pool, std::uint64_t index, double maxValue) {
    // The comparison is done in 64 bits, before the index is narrowed, because a junction offset
    // plus an index can exceed 32 bits.
    if (index >= pool.count)
      Fail("point " + std::to_string(index) + " beyond its pool of " + std::to_string(pool.count));
    const auto i = static_cast<std::uint32_t>(index);
    for (unsigned p = 0; p < pool.planes; ++p) {
      const double q = pool.Value(i, p);
      const PlaneScale& s = pool.scales[p];
      // A scale of zero means the stored value is used as it is, and the offset is ignored as
      // well. Otherwise the value is mapped from 0..maxValue to offset..offset+scale: 13107 of
      // 65535 with scale 1 and offset 45 gives 45.2.
      point_[p] = s.scale == 0.0f ? q
                                  : q * static_cast<double>(s.scale) * (1.0 / maxValue) +
                                        static_cast<double>(s.offset);
    }
    // The result points into a buffer that the next call overwrites, so a visitor that needs the
    // values later must copy them.
    return point_;
  }

  void Object(const PointPool& pool, std::uint32_t index) {
    if (pool.planes < 3) Fail("object pool has fewer than 3 planes");
    v_.Object(Definition(), Point(pool, index, 65535.0), pool.planes, agl_, pool_);
  }

  // Splits a chain into segments at interior points whose fourth value is nonzero. Such a point is
  // reported twice, ending one segment and beginning the next. For A, B, C, D with only C marked,
  // the calls are begin A, shape B, end C, begin C, end D. The first and last points begin and end
  // a segment whatever their fourth value is.
  void Chain(const std::vector<std::uint64_t>& points) {
    const PointPool& pool = Pool32();
    if (pool.planes < 4) Fail("network pool has fewer than 4 planes");
    if (points.size() < 2) Fail("network chain of fewer than 2 points");
    const std::uint32_t def = Definition();
    if (subtype_ == kUnset) Fail("network before any road subtype");
    const bool curved = pool.planes >= 7;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const double* p = Point(pool, points[k], 4294967295.0);
      if (k == 0) {
        v_.NetworkPoint(SegmentPoint::kBegin, def, subtype_, p, curved);
      } else if (k + 1 == points.size()) {
        v_.NetworkPoint(SegmentPoint::kEnd, def, subtype_, p, curved);
      } else if (p[3] != 0.0) {
        v_.NetworkPoint(SegmentPoint::kEnd, def, subtype_, p, curved);
        v_.NetworkPoint(SegmentPoint::kBegin, def, subtype_, p, curved);
      } else {
        v_.NetworkPoint(SegmentPoint::kShape, def, subtype_, p, curved);
      }
    }
  }

  // Adds in 64 bits so that the sum can't wrap: 4294967290 plus 10 gives 4294967300, which Point
  // rejects, where 32 bits would yield a plausible 4.
  std::uint64_t Junction(std::uint32_t index) const {
    if (junction_ == kUnset) Fail("network chain before any junction offset");
    return static_cast<std::uint64_t>(junction_) + index;
  }

  void Polygon(std::uint32_t param, const std::vector<std::vector<std::uint32_t>>& windings) {
    const PointPool& pool = Pool16(pool_);
    v_.BeginPolygon(Definition(), param, pool.planes);
    for (const auto& winding : windings) {
      v_.BeginWinding();
      for (const std::uint32_t i : winding) v_.PolygonPoint(Point(pool, i, 65535.0), pool.planes);
      v_.EndWinding();
    }
    v_.EndPolygon();
  }

  // A plain patch inherits flags and LOD range from earlier patches, and a flags-only patch
  // inherits just the range. The plane count is fixed here for the whole patch, and later pool
  // selects don't change it.
  void Patch(const Command& c) {
    if (inPatch_) v_.EndPatch();
    if (c.op != Op::kPatch) flags_ = c.value;
    if (c.op == Op::kPatchFlagsLod) {
      near_ = c.nearLod;
      far_ = c.farLod;
    }
    depth_ = Pool16(pool_).planes;
    inPatch_ = true;
    v_.BeginPatch(Definition(), near_, far_, flags_, depth_);
  }

  // Vertices of a primitive as (pool, index) pairs.
  void Primitive(int type, const Command& c) {
    if (!inPatch_) Fail("triangle primitive outside a terrain patch");
    // The vector is reused between primitives to save allocations, so old vertices must be dropped
    // first.
    verts_.clear();
    const auto* list = dsf_.indices.data() + c.listStart;
    switch (c.op) {
      case Op::kTriangles:
      case Op::kStrip:
      case Op::kFan:
        for (std::uint32_t i = 0; i < c.listSize; ++i) verts_.push_back({pool_, list[i]});
        break;
      case Op::kTrianglesCrossPool:
      case Op::kStripCrossPool:
      case Op::kFanCrossPool:
        // Entries alternate pool and index, and the bound keeps the second read of each pair
        // inside the list.
        for (std::uint32_t i = 0; i + 1 < c.listSize; i += 2)
          verts_.push_back({list[i], list[i + 1]});
        break;
      default:
        // The remaining opcodes are ranges with an exclusive end: first 10 and end 16 give
        // vertices 10 to 15, which as a triangle list is two triangles.
        if (c.end < c.first) Fail("range ends before it starts");
        for (std::uint32_t i = c.first; i < c.end; ++i) verts_.push_back({pool_, i});
    }
    // Type 0 is separate triangles, 1 a strip and 2 a fan. Only separate triangles need whole
    // groups of three.
    if (type == 0 && verts_.size() % 3 != 0)
      Fail("triangle list of " + std::to_string(verts_.size()) + " vertices, not a multiple of 3");
    v_.BeginPrimitive(type);
    for (const auto& [pool, index] : verts_) {
      const PointPool& p = Pool16(pool);
      // The visitor was told one plane count for the patch, so vertices from a pool of another
      // depth would not match it. This can fail after BeginPrimitive, without a matching
      // EndPrimitive.
      if (p.planes != depth_)
        Fail("patch of " + std::to_string(depth_) + " planes uses pool " + std::to_string(pool) +
             " of " + std::to_string(p.planes) + " planes");
      v_.PatchVertex(Point(p, index, 65535.0), depth_, pool);
    }
    v_.EndPrimitive();
  }

  void Comment(const Command& c) {
    // Only comments of exactly 6 bytes are interpreted, as a 2-byte type and a 4-byte signed
    // value, both little-endian. Others are skipped without error.
    if (c.listSize != 6) return;
    const char* data = dsf_.commentData.data() + c.listStart;
    // The casts to unsigned char stop bytes of 0x80 and above from being sign-extended and
    // corrupting the higher bits.
    const auto type = static_cast<std::uint16_t>(static_cast<unsigned char>(data[0]) |
                                                 (static_cast<unsigned char>(data[1]) << 8));
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i)
      raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[2 + i])) << (8 * i);
    const auto value = static_cast<std::int32_t>(raw);
    if (type == kFilterComment) v_.Filter(value);
    // The setting lasts until another comment of this type and affects only the objects that
    // follow.
    if (type == kAglComment) agl_ = value != 0;
  }

  // Objects: one, or a range of indices.
  void Objects(const Command& c) {
    const PointPool& pool = Pool16(pool_);
    if (c.op == Op::kObject) {
      Object(pool, c.first);
      return;
    }
    if (c.end < c.first) Fail("range ends before it starts");
    for (std::uint32_t i = c.first; i < c.end; ++i) Object(pool, i);
  }

  // Road chains: junction-relative indices as a list or a range, or absolute 32-bit indices.
  void Network(const Command& c) {
    const auto* list = dsf_.indices.data() + c.listStart;
    chain_.clear();
    if (c.op == Op::kNetworkChain) {
      for (std::uint32_t i = 0; i < c.listSize; ++i) chain_.push_back(Junction(list[i]));
    } else if (c.op == Op::kNetworkChainRange) {
      if (c.end < c.first) Fail("range ends before it starts");
      for (std::uint32_t i = c.first; i < c.end; ++i) chain_.push_back(Junction(i));
    } else {
      // These indices are already absolute, so no junction offset is needed.
      chain_.assign(list, list + c.listSize);
    }
    Chain(chain_);
  }

  // Polygons: one winding as a list or a range, or several as nested lists or ranges.
  void Polygons(const Command& c) {
    const auto* list = dsf_.indices.data() + c.listStart;
    std::vector<std::vector<std::uint32_t>> windings;
    if (c.op == Op::kPolygon) {
      windings.emplace_back(list, list + c.listSize);
    } else if (c.op == Op::kPolygonRange) {
      if (c.end < c.first) Fail("range ends before it starts");
      windings.push_back(Indices(c.first, c.end));
    } else if (c.op == Op::kNestedPolygon) {
      for (std::uint32_t i = 0; i < c.listSize; i += list[i] + 1) {
        // Checked before the winding is copied and before the loop steps on. The list 3,a,b fails
        // because 0 + 1 + 3 exceeds its 3 entries, while a length of 0 gives an empty winding.
        if (static_cast<std::uint64_t>(i) + 1 + list[i] > c.listSize)
          Fail("winding runs past its polygon");
        windings.emplace_back(list + i + 1, list + i + 1 + list[i]);
      }
    } else {
      // Neighbouring boundaries delimit one winding each: 5,9,12 gives indices 5 to 8 and 9 to 11.
      // Equal neighbours give an empty winding.
      for (std::uint32_t k = 0; k + 1 < c.listSize; ++k) {
        if (list[k + 1] < list[k]) Fail("winding ends before it starts");
        windings.push_back(Indices(list[k], list[k + 1]));
      }
    }
    Polygon(c.value, windings);
  }

  static std::vector<std::uint32_t> Indices(std::uint32_t first, std::uint32_t end) {
    std::vector<std::uint32_t> winding;
    for (std::uint32_t i = first; i < end; ++i) winding.push_back(i);
    return winding;
  }

  // The register commands: pool, junction offset, definition, road subtype.
  void Register(const Command& c) {
    if (c.op == Op::kPoolSelect) {
      // The register serves both pool widths, so a number valid for either is accepted and the use
      // decides. With three 16-bit pools and one 32-bit pool, selecting 2 passes here, but a road
      // chain would then fail.
      if (c.value >= dsf_.pools16.size() && c.value >= dsf_.pools32.size())
        Fail("pool " + std::to_string(c.value) + " does not exist");
      pool_ = c.value;
    } else if (c.op == Op::kJunctionOffset) {
      junction_ = c.value;
    } else if (c.op == Op::kRoadSubtype) {
      subtype_ = c.value;
    } else {
      def_ = c.value;
    }
  }

  // Opcodes that differ only in how they store their operands share a handler, which tells them
  // apart by the opcode.
  void Step(const Command& c) {
    switch (c.op) {
      case Op::kPoolSelect:
      case Op::kJunctionOffset:
      case Op::kDefinition8:
      case Op::kDefinition16:
      case Op::kDefinition32:
      case Op::kRoadSubtype:
        Register(c);
        break;
      case Op::kObject:
      case Op::kObjectRange:
        Objects(c);
        break;
      case Op::kNetworkChain:
      case Op::kNetworkChainRange:
      case Op::kNetworkChain32:
        Network(c);
        break;
      case Op::kPolygon:
      case Op::kPolygonRange:
      case Op::kNestedPolygon:
      case Op::kNestedPolygonRange:
        Polygons(c);
        break;
      case Op::kPatch:
      case Op::kPatchFlags:
      case Op::kPatchFlagsLod:
        Patch(c);
        break;
      case Op::kTriangles:
      case Op::kTrianglesCrossPool:
      case Op::kTrianglesRange:
        Primitive(0, c);
        break;
      case Op::kStrip:
      case Op::kStripCrossPool:
      case Op::kStripRange:
        Primitive(1, c);
        break;
      case Op::kFan:
      case Op::kFanCrossPool:
      case Op::kFanRange:
        Primitive(2, c);
        break;
      case Op::kComment8:
      case Op::kComment16:
      case Op::kComment32:
        Comment(c);
        break;
      default:
        Fail("unknown command " + std::to_string(static_cast<int>(c.op)));
    }
  }

  const DsfFile& dsf_;
  GeometryVisitor& v_;
  std::size_t at_ = 0;
  std::uint32_t pool_ = kUnset;
  std::uint32_t junction_ = kUnset;
  std::uint32_t def_ = kUnset;
  std::uint32_t subtype_ = kUnset;
  // Together with the LOD pair below, this is what a plain patch reports until some patch command
  // carries values of its own.
  std::uint32_t flags_ = 0xFF;
  float near_ = -1.0f;
  float far_ = -1.0f;
  bool agl_ = false;
  bool inPatch_ = false;
  // Plane count of the open patch, meaningful only once inPatch_ is true.
  unsigned depth_ = 0;
  double point_[256] = {};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> verts_;
  std::vector<std::uint64_t> chain_;
};

}  // namespace

// Each call builds its own Walker, so no register carries over from one DSF to the next.
void WalkGeometry(const DsfFile& dsf, GeometryVisitor& visitor) {
  Walker(dsf, visitor).Run();
}

}  // namespace veltrana::dsflib
