#include "dsflib/dsf_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "dsflib/detail/atom_ids.h"
#include "dsflib/detail/byte_io.h"
#include "dsflib/md5.h"
#include "dsflib/plane_codec.h"
#include "dsflib/seven_zip.h"

namespace veltrana::dsflib {
namespace {

using detail::ByteReader;

struct Atom {
  std::uint32_t id = 0;
  std::size_t start = 0;    // header
  std::size_t payload = 0;  // first payload byte
  std::size_t end = 0;
};

std::vector<Atom> Children(std::string_view bytes, std::size_t begin, std::size_t end) {
  std::vector<Atom> atoms;
  std::size_t pos = begin;
  while (pos < end) {
    if (end - pos < 8) throw DsfFormatError("atom header runs past its container", pos);
    ByteReader in(bytes, pos, end);
    const std::uint32_t id = in.U32("atom id");
    const std::uint32_t length = in.U32("atom length");
    if (length < 8)
      throw DsfFormatError("atom length " + std::to_string(length) + " is below 8", pos);
    if (length > end - pos) throw DsfFormatError("atom runs past its container", pos);
    atoms.push_back({id, pos, pos + 8, pos + length});
    pos += length;
  }
  return atoms;
}

std::optional<Atom> Find(const std::vector<Atom>& atoms, std::uint32_t id) {
  for (const Atom& a : atoms)
    if (a.id == id) return a;
  return std::nullopt;
}

Atom Require(const std::vector<Atom>& atoms, std::uint32_t id, std::size_t where) {
  const auto atom = Find(atoms, id);
  if (!atom) throw DsfFormatError("missing " + detail::AtomName(id) + " atom", where);
  return *atom;
}

std::vector<std::string> StringTable(std::string_view bytes, const Atom& atom) {
  std::vector<std::string> strings;
  std::size_t pos = atom.payload;
  while (pos < atom.end) {
    const void* nul = std::memchr(bytes.data() + pos, '\0', atom.end - pos);
    if (nul == nullptr)
      throw DsfFormatError(detail::AtomName(atom.id) + " string does not end with NUL", pos);
    const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
    strings.emplace_back(bytes.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return strings;
}

PointPool ReadPool(std::string_view bytes, const Atom& atom, int width) {
  ByteReader in(bytes, atom.payload, atom.end);
  PointPool pool;
  pool.count = in.U32("point count");
  pool.planes = in.U8("plane count");
  // Every plane needs at least one byte per 127 values plus one value per run, so a count the
  // atom cannot hold is rejected before anything is allocated.
  const std::uint64_t minPerPlane = (static_cast<std::uint64_t>(pool.count) + 126) / 127 *
                                    (1 + static_cast<std::uint64_t>(width));
  if (minPerPlane * pool.planes > in.Remaining())
    throw DsfFormatError(
        "point pool of " + std::to_string(pool.count) + " points does not fit its atom",
        atom.start);
  pool.values.resize(static_cast<std::size_t>(pool.count) * pool.planes);
  pool.encodings.resize(pool.planes);
  for (unsigned p = 0; p < pool.planes; ++p) {
    const std::size_t at = in.Pos();
    const std::uint8_t mode = in.U8("plane encoding");
    if (mode > 3) throw DsfFormatError("unknown plane encoding " + std::to_string(mode), at);
    pool.encodings[p] = static_cast<PlaneEncoding>(mode);
    DecodePlane(in, pool.encodings[p], pool.count, width,
                pool.values.data() + static_cast<std::size_t>(p) * pool.count);
  }
  if (!in.AtEnd())
    throw DsfFormatError("unexpected bytes after the last plane of a point pool", in.Pos());
  return pool;
}

std::vector<PlaneScale> ReadScales(std::string_view bytes, const Atom& atom, unsigned planes) {
  const std::size_t size = atom.end - atom.payload;
  if (size != static_cast<std::size_t>(planes) * 8)
    throw DsfFormatError(detail::AtomName(atom.id) + " holds " + std::to_string(size / 8) +
                             " scale pairs for a pool of " + std::to_string(planes) + " planes",
                         atom.start);
  ByteReader in(bytes, atom.payload, atom.end);
  std::vector<PlaneScale> scales(planes);
  for (PlaneScale& s : scales) {
    s.scale = in.F32("scale");
    s.offset = in.F32("offset");
  }
  return scales;
}

void ReadPools(std::string_view bytes, const Atom& geod, DsfFile& dsf) {
  std::vector<Atom> pools16, scales16, pools32, scales32;
  for (const Atom& a : Children(bytes, geod.payload, geod.end)) {
    if (a.id == detail::kPool) pools16.push_back(a);
    if (a.id == detail::kScal) scales16.push_back(a);
    if (a.id == detail::kPo32) pools32.push_back(a);
    if (a.id == detail::kSc32) scales32.push_back(a);
  }
  const auto read = [&](const std::vector<Atom>& pools, const std::vector<Atom>& scales, int width,
                        const char* poolName, const char* scaleName, std::vector<PointPool>& out) {
    if (pools.size() != scales.size())
      throw DsfFormatError(std::to_string(pools.size()) + " " + poolName + " atoms but " +
                               std::to_string(scales.size()) + " " + scaleName + " atoms",
                           geod.start);
    out.reserve(pools.size());
    for (std::size_t k = 0; k < pools.size(); ++k) {
      PointPool pool = ReadPool(bytes, pools[k], width);
      pool.scales = ReadScales(bytes, scales[k], pool.planes);
      out.push_back(std::move(pool));
    }
  };
  read(pools16, scales16, 2, "POOL", "SCAL", dsf.pools16);
  read(pools32, scales32, 4, "PO32", "SC32", dsf.pools32);
}

void ReadRasters(std::string_view bytes, const std::optional<Atom>& dems, DsfFile& dsf) {
  std::vector<Atom> infos, datas;
  if (dems) {
    for (const Atom& a : Children(bytes, dems->payload, dems->end)) {
      if (a.id == detail::kDemi) infos.push_back(a);
      if (a.id == detail::kDemd) datas.push_back(a);
    }
  }
  // Names (DEMN) and layers are stored apart and never compared: a tile may list more names than
  // it has layers. The n-th DEMI goes with the n-th DEMD, up to the shorter of the two lists.
  infos.resize(std::min(infos.size(), datas.size()));
  for (std::size_t k = 0; k < infos.size(); ++k) {
    const Atom& info = infos[k];
    if (info.end - info.payload != 20)
      throw DsfFormatError("DEMI atom is not 20 bytes long", info.start);
    ByteReader in(bytes, info.payload, info.end);
    RasterLayer layer;
    layer.version = in.U8("raster version");
    layer.bytesPerSample = in.U8("raster sample size");
    layer.flags = in.U16("raster flags");
    layer.width = in.U32("raster width");
    layer.height = in.U32("raster height");
    layer.scale = in.F32("raster scale");
    layer.offset = in.F32("raster offset");
    const Atom& data = datas[k];
    const std::uint64_t expected =
        static_cast<std::uint64_t>(layer.width) * layer.height * layer.bytesPerSample;
    if (expected != data.end - data.payload)
      throw DsfFormatError("DEMD atom holds " + std::to_string(data.end - data.payload) +
                               " bytes, its DEMI asks for " + std::to_string(expected),
                           data.start);
    layer.data.assign(bytes.substr(data.payload, data.end - data.payload));
    dsf.rasters.push_back(std::move(layer));
  }
}

void ReadList16(ByteReader& in, std::uint32_t n, DsfFile& dsf, const char* what) {
  in.Need(static_cast<std::size_t>(n) * 2, what);
  for (std::uint32_t i = 0; i < n; ++i) {
    dsf.indices.push_back(in.Raw16(in.Pos()));
    in.Skip(2);
  }
}

void ReadCommands(std::string_view bytes, const Atom& cmds, DsfFile& dsf) {
  ByteReader in(bytes, cmds.payload, cmds.end);
  dsf.commands.reserve((cmds.end - cmds.payload) / 16);
  dsf.indices.reserve((cmds.end - cmds.payload) / 2);
  while (!in.AtEnd()) {
    Command c;
    c.offset = static_cast<std::uint32_t>(in.Pos());
    const std::uint8_t op = in.U8("command");
    c.op = static_cast<Op>(op);
    const auto list = [&]() { c.listStart = static_cast<std::uint32_t>(dsf.indices.size()); };
    const auto listEnd = [&]() {
      c.listSize = static_cast<std::uint32_t>(dsf.indices.size()) - c.listStart;
    };
    switch (c.op) {
      case Op::kPoolSelect:
        c.value = in.U16("pool select");
        break;
      case Op::kJunctionOffset:
        c.value = in.U32("junction offset");
        break;
      case Op::kDefinition8:
        c.value = in.U8("definition");
        break;
      case Op::kDefinition16:
        c.value = in.U16("definition");
        break;
      case Op::kDefinition32:
        c.value = in.U32("definition");
        break;
      case Op::kRoadSubtype:
        c.value = in.U8("road subtype");
        break;
      case Op::kObject:
        c.first = in.U16("object");
        break;
      case Op::kObjectRange:
      case Op::kNetworkChainRange:
      case Op::kTrianglesRange:
      case Op::kStripRange:
      case Op::kFanRange:
        c.first = in.U16("range start");
        c.end = in.U16("range end");
        break;
      case Op::kNetworkChain:
      case Op::kTriangles:
      case Op::kStrip:
      case Op::kFan: {
        const std::uint8_t n = in.U8("index count");
        list();
        ReadList16(in, n, dsf, "index list");
        listEnd();
        break;
      }
      case Op::kTrianglesCrossPool:
      case Op::kStripCrossPool:
      case Op::kFanCrossPool: {
        const std::uint8_t n = in.U8("index count");
        list();
        ReadList16(in, 2u * n, dsf, "cross-pool index list");
        listEnd();
        break;
      }
      case Op::kNetworkChain32: {
        const std::uint8_t n = in.U8("index count");
        in.Need(static_cast<std::size_t>(n) * 4, "index list");
        list();
        for (unsigned i = 0; i < n; ++i) dsf.indices.push_back(in.U32("index"));
        listEnd();
        break;
      }
      case Op::kPolygon: {
        c.value = in.U16("polygon param");
        const std::uint8_t n = in.U8("index count");
        list();
        ReadList16(in, n, dsf, "index list");
        listEnd();
        break;
      }
      case Op::kPolygonRange:
        c.value = in.U16("polygon param");
        c.first = in.U16("range start");
        c.end = in.U16("range end");
        break;
      case Op::kNestedPolygon: {
        c.value = in.U16("polygon param");
        const std::uint8_t windings = in.U8("winding count");
        list();
        for (unsigned w = 0; w < windings; ++w) {
          const std::uint8_t n = in.U8("index count");
          dsf.indices.push_back(n);
          ReadList16(in, n, dsf, "index list");
        }
        listEnd();
        break;
      }
      case Op::kNestedPolygonRange: {
        c.value = in.U16("polygon param");
        const std::uint8_t windings = in.U8("winding count");
        list();
        ReadList16(in, windings + 1u, dsf, "winding boundaries");
        listEnd();
        break;
      }
      case Op::kPatch:
        break;
      case Op::kPatchFlags:
        c.value = in.U8("patch flags");
        break;
      case Op::kPatchFlagsLod:
        c.value = in.U8("patch flags");
        c.nearLod = in.F32("near LOD");
        c.farLod = in.F32("far LOD");
        break;
      case Op::kComment8:
      case Op::kComment16:
      case Op::kComment32: {
        const std::uint32_t n = c.op == Op::kComment8    ? in.U8("comment length")
                                : c.op == Op::kComment16 ? in.U16("comment length")
                                                         : in.U32("comment length");
        const std::string_view text = in.Bytes(n, "comment");
        c.listStart = static_cast<std::uint32_t>(dsf.commentData.size());
        c.listSize = n;
        dsf.commentData.append(text);
        break;
      }
      default:
        throw DsfFormatError("unknown command " + std::to_string(op), c.offset);
    }
    dsf.commands.push_back(c);
  }
}

}  // namespace

DsfFile ReadDsf(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 8) != "XPLNEDSF")
    throw DsfFormatError("not a DSF (no XPLNEDSF cookie)", 0);
  ByteReader header(bytes, 8, 12);
  const std::int32_t version = header.I32("version");
  if (version != 1) throw DsfFormatError("unsupported DSF version " + std::to_string(version), 8);
  if (bytes.size() < 12 + 16) throw DsfFormatError("DSF ends before its MD5 footer", bytes.size());
  const std::size_t end = bytes.size() - 16;
  const std::vector<Atom> top = Children(bytes, 12, end);
  const Atom head = Require(top, detail::kHead, end);
  const Atom defn = Require(top, detail::kDefn, end);
  const Atom geod = Require(top, detail::kGeod, end);
  const Atom cmds = Require(top, detail::kCmds, end);

  DsfFile dsf;
  const Atom prop = Require(Children(bytes, head.payload, head.end), detail::kProp, head.start);
  const std::vector<std::string> props = StringTable(bytes, prop);
  if (props.size() % 2 != 0)
    throw DsfFormatError("odd number of property strings (" + std::to_string(props.size()) + ")",
                         prop.start);
  for (std::size_t i = 0; i < props.size(); i += 2)
    dsf.properties.emplace_back(props[i], props[i + 1]);

  const std::vector<Atom> defs = Children(bytes, defn.payload, defn.end);
  dsf.terrainDefs = StringTable(bytes, Require(defs, detail::kTert, defn.start));
  dsf.objectDefs = StringTable(bytes, Require(defs, detail::kObjt, defn.start));
  dsf.polygonDefs = StringTable(bytes, Require(defs, detail::kPoly, defn.start));
  dsf.networkDefs = StringTable(bytes, Require(defs, detail::kNetw, defn.start));
  if (const auto demn = Find(defs, detail::kDemn)) dsf.rasterNames = StringTable(bytes, *demn);

  ReadPools(bytes, geod, dsf);
  ReadRasters(bytes, Find(top, detail::kDems), dsf);
  ReadCommands(bytes, cmds, dsf);
  return dsf;
}

std::vector<std::pair<std::string, std::string>> ReadDsfProperties(const DsfStartReader& start) {
  // Enough for the HEAD of any tile that X-Plane ships; a longer one is read again in full.
  std::size_t asked = std::size_t{1} << 16;
  std::string bytes = start(asked);
  // Whether the first `need` bytes are at hand, reading more of the file when they are not.
  auto have = [&](std::size_t need) {
    if (bytes.size() >= need) return true;
    if (bytes.size() < asked) return false;  // the whole file is at hand
    asked = std::max(need, 2 * asked);
    bytes = start(asked);
    return bytes.size() >= need;
  };
  if (!have(12) || bytes.substr(0, 8) != "XPLNEDSF")
    throw DsfFormatError("not a DSF (no XPLNEDSF cookie)", 0);
  const std::int32_t version = ByteReader(bytes, 8, 12).I32("version");
  if (version != 1) throw DsfFormatError("unsupported DSF version " + std::to_string(version), 8);
  for (std::size_t pos = 12;;) {
    if (!have(pos + 8)) throw DsfFormatError("missing HEAD atom", pos);
    ByteReader in(bytes, pos, pos + 8);
    const std::uint32_t id = in.U32("atom id");
    const std::uint32_t length = in.U32("atom length");
    if (length < 8)
      throw DsfFormatError("atom length " + std::to_string(length) + " is below 8", pos);
    if (id != detail::kHead) {
      pos += length;
      continue;
    }
    if (!have(pos + length)) throw DsfFormatError("atom runs past the end of the file", pos);
    const Atom head{id, pos, pos + 8, pos + length};
    const Atom prop = Require(Children(bytes, head.payload, head.end), detail::kProp, head.start);
    const std::vector<std::string> strings = StringTable(bytes, prop);
    if (strings.size() % 2 != 0)
      throw DsfFormatError(
          "odd number of property strings (" + std::to_string(strings.size()) + ")", prop.start);
    std::vector<std::pair<std::string, std::string>> properties;
    for (std::size_t i = 0; i < strings.size(); i += 2)
      properties.emplace_back(strings[i], strings[i + 1]);
    return properties;
  }
}

std::vector<std::pair<std::string, std::string>> ReadDsfFileProperties(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw DsfError(path + ": cannot be read: " + error.message());
  // The first bytes of the file as it lies on disk.
  auto fileStart = [&](std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(count, size)), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
      throw DsfError(path + ": cannot be read");
    return bytes;
  };
  try {
    if (LooksLikeSevenZip(fileStart(6)))
      return ReadDsfProperties(
          [&](std::size_t count) { return UnpackFirstFileStart(path, count); });
    return ReadDsfProperties(fileStart);
  } catch (const DsfFormatError& e) {
    throw DsfError(path + ": " + e.what());
  }
}

bool DsfChecksumMatches(std::string_view bytes) {
  if (bytes.size() < 16) return false;
  const Md5Digest digest = Md5(bytes.substr(0, bytes.size() - 16));
  return std::memcmp(digest.data(), bytes.data() + bytes.size() - 16, 16) == 0;
}

}  // namespace veltrana::dsflib
