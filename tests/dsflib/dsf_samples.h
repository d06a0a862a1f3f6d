#pragma once

// Small DSF models for the library tests.

#include <string>

#include "dsflib/dsf_model.h"

namespace veltrana::dsftest {

inline dsflib::PointPool MakePool(
    std::uint32_t count, std::vector<std::vector<std::uint32_t>> planes,
    std::vector<dsflib::PlaneScale> scales,
    dsflib::PlaneEncoding encoding = dsflib::PlaneEncoding::kRunLengthDifferenced) {
  dsflib::PointPool pool;
  pool.count = count;
  pool.planes = static_cast<std::uint8_t>(planes.size());
  for (const auto& plane : planes)
    pool.values.insert(pool.values.end(), plane.begin(), plane.end());
  pool.encodings.assign(planes.size(), encoding);
  pool.scales = std::move(scales);
  return pool;
}

// Appends a command; `list` goes to the shared index list.
inline void Add(dsflib::DsfFile& dsf, dsflib::Op op, std::uint32_t value = 0,
                std::uint32_t first = 0, std::uint32_t end = 0,
                const std::vector<std::uint32_t>& list = {}) {
  dsflib::Command c;
  c.op = op;
  c.value = value;
  c.first = first;
  c.end = end;
  c.listStart = list.empty() ? 0 : static_cast<std::uint32_t>(dsf.indices.size());
  c.listSize = static_cast<std::uint32_t>(list.size());
  dsf.indices.insert(dsf.indices.end(), list.begin(), list.end());
  dsf.commands.push_back(c);
}

inline void AddComment(dsflib::DsfFile& dsf, dsflib::Op op, std::string_view payload) {
  dsflib::Command c;
  c.op = op;
  c.listStart = static_cast<std::uint32_t>(dsf.commentData.size());
  c.listSize = static_cast<std::uint32_t>(payload.size());
  dsf.commentData.append(payload);
  dsf.commands.push_back(c);
}

// A comment of one of X-Plane's types: u16 type, i32 value.
inline std::string TypedComment(std::uint16_t type, std::int32_t value) {
  const auto raw = static_cast<std::uint32_t>(value);
  return {static_cast<char>(type & 0xFF),        static_cast<char>(type >> 8),
          static_cast<char>(raw & 0xFF),         static_cast<char>((raw >> 8) & 0xFF),
          static_cast<char>((raw >> 16) & 0xFF), static_cast<char>(raw >> 24)};
}

// A 1-degree tile at 12/47 using every atom and every command of the format: two 16-bit pools
// (5-plane terrain, 4-plane objects/polygons), a 4-plane and a 7-plane network pool, a raster,
// and each opcode at least once.
inline dsflib::DsfFile EveryFeatureDsf() {
  using dsflib::Op;
  using dsflib::PlaneEncoding;
  dsflib::DsfFile dsf;
  dsf.properties = {{"sim/west", "12"},
                    {"sim/east", "13"},
                    {"sim/south", "47"},
                    {"sim/north", "48"},
                    {"sim/filter/aptid", "LOWS"}};
  dsf.terrainDefs = {"terrain_Water", "terrain/a.ter"};
  dsf.objectDefs = {"objects/a.obj"};
  dsf.polygonDefs = {"forests/a.for"};
  dsf.networkDefs = {"lib/g10/roads.net"};
  dsf.rasterNames = {"elevation"};
  // Terrain: lon, lat, elevation, normals; differenced values wrap around.
  dsf.pools16.push_back(MakePool(4,
                                 {{0, 65535, 0, 65535},
                                  {0, 0, 65535, 65535},
                                  {100, 65535, 0, 7},
                                  {32767, 32767, 32767, 32767},
                                  {1, 2, 3, 4}},
                                 {{1, 12}, {1, 47}, {65535, -32768}, {2, -1}, {2, -1}},
                                 PlaneEncoding::kDifferenced));
  dsf.pools16.push_back(MakePool(3, {{10, 20, 30}, {10, 10, 10}, {0, 65535, 9}, {5, 5, 6}},
                                 {{0.125f, 12}, {0.125f, 47}, {360, 0}, {8191.875f, 0}},
                                 PlaneEncoding::kRaw));
  dsf.pools16.back().encodings = {PlaneEncoding::kRaw, PlaneEncoding::kDifferenced,
                                  PlaneEncoding::kRunLength, PlaneEncoding::kRunLengthDifferenced};
  dsf.pools32.push_back(MakePool(3, {{0, 2000000000, 4294967295u}, {5, 5, 5}, {0, 0, 1}, {1, 0, 2}},
                                 {{1, 12}, {1, 47}, {65535, -32768}, {0, 0}},
                                 PlaneEncoding::kRunLength));
  dsf.pools32.push_back(
      MakePool(2, {{1, 2}, {3, 4}, {5, 6}, {7, 0}, {1, 2}, {3, 4}, {5, 6}},
               {{1, 12}, {1, 47}, {65535, -32768}, {0, 0}, {1, 12}, {1, 47}, {65535, -32768}}));
  dsflib::RasterLayer raster;
  raster.bytesPerSample = 2;
  raster.flags = 5;
  raster.width = 2;
  raster.height = 2;
  raster.data = std::string("\x01\x00\x02\x00\x03\x00\xff\xff", 8);
  dsf.rasters.push_back(raster);

  Add(dsf, Op::kJunctionOffset, 0);
  AddComment(dsf, Op::kComment8, TypedComment(1, 0));
  Add(dsf, Op::kDefinition8, 0);
  Add(dsf, Op::kPoolSelect, 1);
  Add(dsf, Op::kObject, 0, 2);
  Add(dsf, Op::kObjectRange, 0, 0, 2);
  AddComment(dsf, Op::kComment16, TypedComment(2, 1));
  Add(dsf, Op::kDefinition16, 0);
  Add(dsf, Op::kObject, 0, 1);
  AddComment(dsf, Op::kComment32, TypedComment(1, -1));
  Add(dsf, Op::kDefinition32, 0);
  Add(dsf, Op::kPolygon, 65535, 0, 0, {0, 1, 2});
  Add(dsf, Op::kPolygonRange, 7, 0, 3);
  Add(dsf, Op::kNestedPolygon, 3, 0, 0, {3, 0, 1, 2, 2, 2, 1});
  Add(dsf, Op::kNestedPolygonRange, 4, 0, 0, {0, 2, 3});
  Add(dsf, Op::kPoolSelect, 0);
  Add(dsf, Op::kDefinition8, 1);
  Add(dsf, Op::kPatch);
  Add(dsf, Op::kTriangles, 0, 0, 0, {0, 1, 2});
  Add(dsf, Op::kPatchFlags, 1);
  Add(dsf, Op::kTrianglesCrossPool, 0, 0, 0, {0, 1, 0, 3, 0, 2});
  Add(dsf, Op::kTrianglesRange, 0, 1, 4);
  Add(dsf, Op::kPatchFlagsLod, 3);
  dsf.commands.back().nearLod = 0.0f;
  dsf.commands.back().farLod = 1234.567f;
  Add(dsf, Op::kStrip, 0, 0, 0, {0, 1, 2, 3});
  Add(dsf, Op::kStripCrossPool, 0, 0, 0, {0, 0, 0, 1, 0, 2});
  Add(dsf, Op::kStripRange, 0, 0, 4);
  Add(dsf, Op::kFan, 0, 0, 0, {0, 1, 3, 2});
  Add(dsf, Op::kFanCrossPool, 0, 0, 0, {0, 0, 0, 1, 0, 3});
  Add(dsf, Op::kFanRange, 0, 0, 3);
  AddComment(dsf, Op::kComment8, "plain text");
  Add(dsf, Op::kDefinition8, 0);
  Add(dsf, Op::kRoadSubtype, 3);
  Add(dsf, Op::kNetworkChain, 0, 0, 0, {0, 1, 2});
  Add(dsf, Op::kNetworkChainRange, 0, 0, 3);
  Add(dsf, Op::kNetworkChain32, 0, 0, 0, {2, 0});
  Add(dsf, Op::kPoolSelect, 1);
  Add(dsf, Op::kNetworkChain32, 0, 0, 0, {0, 1});
  return dsf;
}

}  // namespace veltrana::dsftest
