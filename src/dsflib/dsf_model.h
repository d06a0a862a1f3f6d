#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace veltrana::dsflib {

// One plane's (scale, offset) pair as stored in SCAL/SC32: value = offset + q * scale / M, or
// q itself when the scale is 0.
struct PlaneScale {
  float scale = 0.0f;
  float offset = 0.0f;
  bool operator==(const PlaneScale&) const = default;
};

// How a plane's values are stored in POOL/PO32.
enum class PlaneEncoding : std::uint8_t {
  kRaw = 0,
  kDifferenced = 1,
  kRunLength = 2,
  kRunLengthDifferenced = 3
};

// A point pool: `count` points of `planes` coordinates, kept planar as in the file (plane p of
// point i is values[p * count + i]). 16-bit pools hold values below 65536.
struct PointPool {
  std::uint32_t count = 0;
  std::uint8_t planes = 0;
  std::vector<PlaneEncoding> encodings;  // one per plane
  std::vector<std::uint32_t> values;     // planes * count
  std::vector<PlaneScale> scales;        // one per plane
  std::uint32_t Value(std::uint32_t point, unsigned plane) const {
    return values[static_cast<std::size_t>(plane) * count + point];
  }
  bool operator==(const PointPool&) const = default;
};

// One DEMI/DEMD pair. `data` holds the raw little-endian samples, south row first.
struct RasterLayer {
  std::uint8_t version = 1;
  std::uint8_t bytesPerSample = 2;
  std::uint16_t flags = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale = 1.0f;
  float offset = 0.0f;
  std::string data;
  bool operator==(const RasterLayer&) const = default;
};

// Opcodes of the command stream.
enum class Op : std::uint8_t {
  kPoolSelect = 1,
  kJunctionOffset = 2,
  kDefinition8 = 3,
  kDefinition16 = 4,
  kDefinition32 = 5,
  kRoadSubtype = 6,
  kObject = 7,
  kObjectRange = 8,
  kNetworkChain = 9,
  kNetworkChainRange = 10,
  kNetworkChain32 = 11,
  kPolygon = 12,
  kPolygonRange = 13,
  kNestedPolygon = 14,
  kNestedPolygonRange = 15,
  kPatch = 16,
  kPatchFlags = 17,
  kPatchFlagsLod = 18,
  kTriangles = 23,
  kTrianglesCrossPool = 24,
  kTrianglesRange = 25,
  kStrip = 26,
  kStripCrossPool = 27,
  kStripRange = 28,
  kFan = 29,
  kFanCrossPool = 30,
  kFanRange = 31,
  kComment8 = 32,
  kComment16 = 33,
  kComment32 = 34,
};

// One command. Which fields are used depends on the opcode:
//  - value: pool, junction offset, definition, road subtype, polygon param, patch flags;
//  - first/end: the half-open index range of the range forms, or the index of kObject;
//  - listStart/listSize: a slice of DsfFile::indices. Explicit index lists, cross-pool lists as
//    (pool, index) pairs, and for kNestedPolygon each winding as its size followed by its indices;
//    kNestedPolygonRange keeps its w+1 boundaries there. Comments slice DsfFile::commentData.
//  - nearLod/farLod: kPatchFlagsLod.
// `offset` is where the command starts in the file it was read from (0 for built commands).
struct Command {
  Op op = Op::kPatch;
  std::uint32_t value = 0;
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::uint32_t listStart = 0;
  std::uint32_t listSize = 0;
  float nearLod = 0.0f;
  float farLod = 0.0f;
  std::uint32_t offset = 0;
  bool operator==(const Command& other) const {
    return op == other.op && value == other.value && first == other.first && end == other.end &&
           listStart == other.listStart && listSize == other.listSize && nearLod == other.nearLod &&
           farLod == other.farLod;
  }
};

// Everything a DSF holds, atom by atom. Unknown atoms are not kept.
struct DsfFile {
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<std::string> terrainDefs;
  std::vector<std::string> objectDefs;
  std::vector<std::string> polygonDefs;
  std::vector<std::string> networkDefs;
  // Raster names (DEMN) and layers are independent lists: the n-th layer takes the n-th name,
  // and a file may hold more names than layers or more layers than names.
  std::vector<std::string> rasterNames;
  std::vector<PointPool> pools16;
  std::vector<PointPool> pools32;
  std::vector<RasterLayer> rasters;
  std::vector<Command> commands;
  std::vector<std::uint32_t> indices;
  std::string commentData;
  bool operator==(const DsfFile&) const = default;
};

// The comment types X-Plane reads (a u16 type followed by an i32).
inline constexpr std::uint16_t kFilterComment = 1;
inline constexpr std::uint16_t kAglComment = 2;

}  // namespace veltrana::dsflib
