/*
 * Serialises a DsfFile model into one byte string. WriteDsf owns the string and writes its
 * sections in file order, while Pool, Commands and StringTable append to it through a shared
 * ByteWriter. Each atom is bracketed by an AtomScope, so C++ block structure decides how atoms
 * nest and when their lengths are filled in. Model checks run as the bytes are produced, and a
 * failed one throws DsfError, so the caller gets either a complete file or nothing. The digest
 * must come last because it covers all bytes before it.
 */
#include "dsflib/dsf_writer.h"

#include <string_view>

#include "dsflib/detail/atom_ids.h"
#include "dsflib/detail/byte_io.h"
#include "dsflib/dsf_error.h"
#include "dsflib/md5.h"
#include "dsflib/plane_codec.h"

namespace veltrana::dsflib {
namespace {

using detail::ByteWriter;

// Opens an atom on construction and fills in its length when closed.
class AtomScope {
 public:
  // Writes the id and a zero length as an 8-byte header. The position is remembered as an offset,
  // which stays valid when the growing string reallocates.
  AtomScope(ByteWriter& out, std::uint32_t id) : out_(out), start_(out.Size()) {
    out_.U32(id);
    out_.U32(0);
  }
  // The length counts the 8 header bytes too, so an atom with 10 bytes of content stores 18.
  // Nested scopes close first, so an outer length includes its finished children.
  ~AtomScope() { out_.Patch32(start_ + 4, static_cast<std::uint32_t>(out_.Size() - start_)); }
  AtomScope(const AtomScope&) = delete;
  AtomScope& operator=(const AtomScope&) = delete;

 private:
  ByteWriter& out_;
  std::size_t start_;
};

// Strings are stored back to back with a NUL after each, so an empty string takes one byte and an
// empty list gives an atom of just its header.
void StringTable(ByteWriter& out, std::uint32_t id, const std::vector<std::string>& strings) {
  AtomScope atom(out, id);
  for (const std::string& s : strings) {
    // An embedded NUL would read back as two strings and shift the position of each later one, and
    // definitions are selected by position.
    if (s.find('\0') != std::string::npos)
      throw DsfError(detail::AtomName(id) + " string holds a NUL byte");
    out.Bytes(s);
    out.U8(0);
  }
}

// Values are laid out plane by plane: with a count of 10, plane 3 starts at value 30. Both `out`
// and `bytes` append to the same string, so encoded planes land right after the encoding byte. The
// index `k` serves only the error text.
void Pool(ByteWriter& out, std::string& bytes, const PointPool& pool, bool wide, std::size_t k) {
  const std::string which = std::string(wide ? "32-bit" : "16-bit") + " pool " + std::to_string(k);
  if (pool.values.size() != static_cast<std::size_t>(pool.count) * pool.planes ||
      pool.encodings.size() != pool.planes || pool.scales.size() != pool.planes)
    throw DsfError(which + " does not have one encoding, scale and value run per plane");
  // Values are held as 32-bit numbers for both kinds of pool, so a 16-bit pool needs this range
  // check before its planes are encoded at 2 bytes per value.
  if (!wide) {
    for (const std::uint32_t v : pool.values)
      if (v > 0xFFFF) throw DsfError(which + " holds a value above 65535");
  }
  {
    // The enclosing braces close this atom before the scale atom opens. Without them the scales
    // would be nested inside the pool and counted in its length.
    AtomScope atom(out, wide ? detail::kPo32 : detail::kPool);
    out.U32(pool.count);
    out.U8(pool.planes);
    for (unsigned p = 0; p < pool.planes; ++p) {
      out.U8(static_cast<std::uint8_t>(pool.encodings[p]));
      EncodePlane(bytes, pool.encodings[p],
                  pool.values.data() + static_cast<std::size_t>(p) * pool.count, pool.count,
                  wide ? 4 : 2);
    }
  }
  AtomScope atom(out, wide ? detail::kSc32 : detail::kScal);
  for (const PlaneScale& s : pool.scales) {
    out.F32(s.scale);
    out.F32(s.offset);
  }
}

void Check(bool ok, const Command& c, const char* what) {
  if (!ok) throw DsfError("command " + std::to_string(static_cast<int>(c.op)) + ": " + what);
}

// Writes each command as its opcode byte followed by operands whose widths depend on the opcode.
// The lambdas check a value against its field width before writing, so an oversized one throws
// instead of being truncated.
void Commands(ByteWriter& out, const DsfFile& dsf) {
  AtomScope atom(out, detail::kCmds);
  for (const Command& c : dsf.commands) {
    const auto list = [&](std::size_t perEntry) {
      Check(static_cast<std::size_t>(c.listStart) + c.listSize <= dsf.indices.size(), c,
            "index list outside the model");
      // The count byte holds entries, not indices. A cross-pool list of 6 indices has 2 per entry
      // and stores 3, so such a command can carry up to 510 indices.
      Check(c.listSize % perEntry == 0 && c.listSize / perEntry <= 255, c, "more than 255 entries");
      out.U8(c.listSize / static_cast<std::uint32_t>(perEntry));
      for (std::uint32_t i = 0; i < c.listSize; ++i) {
        Check(dsf.indices[c.listStart + i] <= 0xFFFF, c, "index above 65535");
        out.U16(dsf.indices[c.listStart + i]);
      }
    };
    const auto u16 = [&](std::uint32_t v) {
      Check(v <= 0xFFFF, c, "value above 65535");
      out.U16(v);
    };
    const auto u8 = [&](std::uint32_t v) {
      Check(v <= 0xFF, c, "value above 255");
      out.U8(v);
    };
    out.U8(static_cast<std::uint8_t>(c.op));
    switch (c.op) {
      case Op::kPoolSelect:
        u16(c.value);
        break;
      // The offset has a full 32-bit field, so no range check is needed.
      case Op::kJunctionOffset:
        out.U32(c.value);
        break;
      case Op::kDefinition8:
        u8(c.value);
        break;
      case Op::kDefinition16:
        u16(c.value);
        break;
      case Op::kDefinition32:
        out.U32(c.value);
        break;
      case Op::kRoadSubtype:
        u8(c.value);
        break;
      case Op::kObject:
        u16(c.first);
        break;
      case Op::kObjectRange:
      case Op::kNetworkChainRange:
      case Op::kTrianglesRange:
      case Op::kStripRange:
      case Op::kFanRange:
        // The end is exclusive, as WalkGeometry reads it: first 4 and end 7 cover indices 4, 5 and
        // 6.
        u16(c.first);
        u16(c.end);
        break;
      case Op::kNetworkChain:
      case Op::kTriangles:
      case Op::kStrip:
      case Op::kFan:
        list(1);
        break;
      case Op::kTrianglesCrossPool:
      case Op::kStripCrossPool:
      case Op::kFanCrossPool:
        list(2);
        break;
      case Op::kNetworkChain32:
        // The list lambda can't serve here, since it limits indices to 65535 and this opcode
        // stores them in 32 bits.
        Check(c.listSize <= 255 &&
                  static_cast<std::size_t>(c.listStart) + c.listSize <= dsf.indices.size(),
              c, "bad index list");
        out.U8(c.listSize);
        for (std::uint32_t i = 0; i < c.listSize; ++i) out.U32(dsf.indices[c.listStart + i]);
        break;
      case Op::kPolygon:
        u16(c.value);
        list(1);
        break;
      case Op::kPolygonRange:
        u16(c.value);
        u16(c.first);
        u16(c.end);
        break;
      case Op::kNestedPolygon: {
        u16(c.value);
        Check(static_cast<std::size_t>(c.listStart) + c.listSize <= dsf.indices.size(), c,
              "index list outside the model");
        std::uint32_t windings = 0;
        // The model keeps windings flattened, each as its length followed by its indices:
        // 3,a,b,c,2,d,e is two windings. They are counted first because the count byte precedes
        // them in the file.
        for (std::uint32_t i = 0; i < c.listSize; i += dsf.indices[c.listStart + i] + 1) ++windings;
        u8(windings);
        for (std::uint32_t i = 0; i < c.listSize;) {
          const std::uint32_t n = dsf.indices[c.listStart + i];
          // The length must fit its byte and the winding must end inside the list. A length of 5
          // at the start of a 4-entry list fails, since 0 + 1 + 5 exceeds 4.
          Check(n <= 255 && i + 1 + n <= c.listSize, c, "bad winding");
          out.U8(n);
          for (std::uint32_t k = 0; k < n; ++k) u16(dsf.indices[c.listStart + i + 1 + k]);
          i += n + 1;
        }
        break;
      }
      case Op::kNestedPolygonRange:
        u16(c.value);
        // Boundaries number one more than the windings they separate, so 0,4,9 stores a count of 2
        // and then three values. That is why 256 boundaries still fit a count byte of 255.
        Check(c.listSize >= 1 && c.listSize <= 256 &&
                  static_cast<std::size_t>(c.listStart) + c.listSize <= dsf.indices.size(),
              c, "bad winding boundaries");
        out.U8(c.listSize - 1);
        for (std::uint32_t i = 0; i < c.listSize; ++i) u16(dsf.indices[c.listStart + i]);
        break;
      case Op::kPatch:
        break;
      case Op::kPatchFlags:
        u8(c.value);
        break;
      case Op::kPatchFlagsLod:
        u8(c.value);
        out.F32(c.nearLod);
        out.F32(c.farLod);
        break;
      case Op::kComment8:
      case Op::kComment16:
      case Op::kComment32: {
        Check(static_cast<std::size_t>(c.listStart) + c.listSize <= dsf.commentData.size(), c,
              "comment outside the model");
        // The opcode fixes the width of the length field, so a comment of 300 bytes under
        // kComment8 throws.
        if (c.op == Op::kComment8) u8(c.listSize);
        if (c.op == Op::kComment16) u16(c.listSize);
        if (c.op == Op::kComment32) out.U32(c.listSize);
        out.Bytes(std::string_view(dsf.commentData).substr(c.listStart, c.listSize));
        break;
      }
      default:
        Check(false, c, "unknown opcode");
    }
  }
}

}  // namespace

// Sections are wrapped in blocks so that each top-level atom closes before the next one opens.
std::string WriteDsf(const DsfFile& dsf) {
  std::string bytes;
  ByteWriter out(bytes);
  out.Bytes("XPLNEDSF");
  out.U32(1);
  {
    AtomScope head(out, detail::kHead);
    // Names and values alternate in one string table, so their order here is what pairs them.
    std::vector<std::string> props;
    props.reserve(dsf.properties.size() * 2);
    for (const auto& [name, value] : dsf.properties) {
      props.push_back(name);
      props.push_back(value);
    }
    StringTable(out, detail::kProp, props);
  }
  {
    AtomScope defn(out, detail::kDefn);
    StringTable(out, detail::kTert, dsf.terrainDefs);
    StringTable(out, detail::kObjt, dsf.objectDefs);
    StringTable(out, detail::kPoly, dsf.polygonDefs);
    StringTable(out, detail::kNetw, dsf.networkDefs);
    StringTable(out, detail::kDemn, dsf.rasterNames);
  }
  {
    AtomScope geod(out, detail::kGeod);
    // Pool selects refer to a pool by its position among pools of the same width, so reordering
    // either vector would redirect existing commands.
    for (std::size_t k = 0; k < dsf.pools16.size(); ++k) Pool(out, bytes, dsf.pools16[k], false, k);
    for (std::size_t k = 0; k < dsf.pools32.size(); ++k) Pool(out, bytes, dsf.pools32[k], true, k);
  }
  Commands(out, dsf);
  if (!dsf.rasters.empty()) {
    AtomScope dems(out, detail::kDems);
    for (const RasterLayer& layer : dsf.rasters) {
      // Widening the first factor makes the product 64-bit, so large dimensions don't wrap before
      // the comparison. A 1201 by 1201 layer of 2-byte samples needs 2884802 bytes.
      if (layer.data.size() !=
          static_cast<std::uint64_t>(layer.width) * layer.height * layer.bytesPerSample)
        throw DsfError("raster data size does not match its width, height and sample size");
      {
        AtomScope demi(out, detail::kDemi);
        out.U8(layer.version);
        out.U8(layer.bytesPerSample);
        out.U16(layer.flags);
        out.U32(layer.width);
        out.U32(layer.height);
        out.F32(layer.scale);
        out.F32(layer.offset);
      }
      AtomScope demd(out, detail::kDemd);
      out.Bytes(layer.data);
    }
  }
  // All atoms must be closed by now, because closing one still changes earlier bytes.
  const Md5Digest digest = Md5(bytes);
  out.Bytes(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  return bytes;
}

}  // namespace veltrana::dsflib
