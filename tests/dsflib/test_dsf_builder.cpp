#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dsflib/dsf_builder.h"
#include "dsflib/dsf_error.h"

namespace veltrana::dsflib {
namespace {

// A 1-degree tile at 12/47 cut into 2 x 2 cells of half a degree.
const TileSettings kTile{12.0, 13.0, 47.0, 48.0, 2, 1.0, 0.0};

using Cmd = std::array<std::uint32_t, 4>;  // opcode, value, first, end

Cmd C(Op op, std::uint32_t value = 0, std::uint32_t first = 0, std::uint32_t end = 0) {
  return {static_cast<std::uint32_t>(op), value, first, end};
}

std::vector<Cmd> Commands(const DsfFile& dsf) {
  std::vector<Cmd> out;
  for (const Command& c : dsf.commands) out.push_back(C(c.op, c.value, c.first, c.end));
  return out;
}

std::vector<std::uint32_t> ListOf(const DsfFile& dsf, const Command& c) {
  return {dsf.indices.begin() + c.listStart, dsf.indices.begin() + c.listStart + c.listSize};
}

// A terrain vertex: lon, lat, elevation, flat normal.
void Vertex(DsfBuilder& b, double lon, double lat) {
  const double v[5] = {lon, lat, 100.0, 0.0, 0.0};
  b.AddPatchVertex(v);
}

void Fan(DsfBuilder& b, std::uint32_t def) {
  b.BeginPatch(def, 0.0f, -1.0f, 1, 5);
  b.BeginPrimitive(2);
  Vertex(b, 12.1, 47.1);
  Vertex(b, 12.2, 47.1);
  Vertex(b, 12.2, 47.2);
  b.EndPrimitive();
  b.EndPatch();
}

// A small depth-2 triangle with its corner at lon/lat.
std::vector<std::vector<double>> Triangle(double lon, double lat) {
  return {{lon, lat, lon + 0.1, lat, lon + 0.1, lat + 0.1}};
}

std::vector<unsigned> PlaneCounts(const std::vector<PointPool>& pools) {
  std::vector<unsigned> planes;
  for (const PointPool& p : pools) planes.push_back(p.planes);
  return planes;
}

TEST(DsfBuilder, NumbersPoolsByFamilyWhateverTheOrderOfTheGeometry) {
  DsfBuilder b(kTile);
  b.AddPolygon(0, 0, 3, {{12.1, 47.1, 5.0, 12.2, 47.1, 5.0, 12.2, 47.2, 5.0}});
  b.AddPolygon(0, 0, 2, Triangle(12.1, 47.1));
  Fan(b, 0);
  const double agl[4] = {12.6, 47.6, 90.0, 10.0};
  b.AddObject3d(0, agl, ObjectKind::kAgl);
  const double draped[3] = {12.6, 47.6, 90.0};
  b.AddObject(0, draped);
  DsfFile dsf;
  b.Finish(dsf);
  // Draped objects, 3-D objects, terrain, then polygon pools by kind (depth 2 before depth 3).
  EXPECT_EQ(PlaneCounts(dsf.pools16), (std::vector<unsigned>{3, 4, 5, 2, 3}));
  // The polygon pool is snapped to the half-degree cell around the polygon.
  EXPECT_EQ(dsf.pools16[3].scales[0], (PlaneScale{0.5f, 12.0f}));
  EXPECT_EQ(dsf.pools16[3].scales[1], (PlaneScale{0.5f, 47.0f}));
  std::vector<std::uint32_t> selected;
  for (const Command& c : dsf.commands)
    if (c.op == Op::kPoolSelect) selected.push_back(c.value);
  // Draped object, AGL object, depth-2 polygon, depth-3 polygon, patch.
  EXPECT_EQ(selected, (std::vector<std::uint32_t>{0, 1, 3, 4, 2}));
}

TEST(DsfBuilder, SharesIdenticalTerrainPointsAndPolygonPoolsButNotObjects) {
  DsfBuilder b(kTile);
  b.BeginPatch(0, 0.0f, -1.0f, 1, 5);
  for (const int type : {1, 2}) {
    b.BeginPrimitive(type);
    Vertex(b, 12.1, 47.1);
    Vertex(b, 12.2, 47.1);
    Vertex(b, 12.2, 47.2);
    b.EndPrimitive();
  }
  EXPECT_EQ(b.EndPatch(), 2u);
  const double draped[3] = {12.6, 47.6, 90.0};
  b.AddObject(0, draped);
  b.AddObject(0, draped);
  b.AddPolygon(0, 0, 2, Triangle(12.1, 47.1));
  b.AddPolygon(0, 0, 2, Triangle(12.2, 47.2));  // fits the pool made for the first one
  b.AddPolygon(0, 0, 2, Triangle(12.7, 47.1));  // outside it: a pool of its own
  DsfFile dsf;
  b.Finish(dsf);
  ASSERT_EQ(PlaneCounts(dsf.pools16), (std::vector<unsigned>{3, 5, 2, 2}));
  std::vector<std::uint32_t> counts;
  for (const PointPool& p : dsf.pools16) counts.push_back(p.count);
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{2, 3, 6, 3}));
  std::vector<Cmd> polygons;
  for (const Command& c : dsf.commands)
    if (c.op == Op::kPolygonRange || c.op == Op::kPoolSelect)
      polygons.push_back(C(c.op, c.value, c.first, c.end));
  EXPECT_EQ(polygons, (std::vector<Cmd>{C(Op::kPoolSelect, 0), C(Op::kPoolSelect, 2),
                                        C(Op::kPolygonRange, 0, 0, 3),
                                        C(Op::kPolygonRange, 0, 3, 6), C(Op::kPoolSelect, 3),
                                        C(Op::kPolygonRange, 0, 0, 3), C(Op::kPoolSelect, 1)}));
}

TEST(DsfBuilder, EmitsObjectsPolygonsPatchesRoadsSendingRegistersOnlyOnChange) {
  DsfBuilder b(kTile);
  b.SetFilter(7);
  b.AddPolygon(3, 9, 2, Triangle(12.1, 47.1));
  b.SetFilter(-1);
  b.AddSegment(5, 2, false, {12.1, 47.1, 0.0, 1.0, 12.2, 47.1, 0.0, 2.0});
  Fan(b, 4);
  const double agl[4] = {12.3, 47.3, 0.0, 10.0};
  b.AddObject3d(2, agl, ObjectKind::kAgl);
  const double msl[4] = {12.3, 47.3, 0.0, 20.0};
  b.AddObject3d(1, msl, ObjectKind::kMsl);
  const double draped[3] = {12.3, 47.3, 0.0};
  b.AddObject(0, draped);
  DsfFile dsf;
  b.Finish(dsf);
  EXPECT_EQ(Commands(dsf), (std::vector<Cmd>{
                               C(Op::kJunctionOffset, 0),
                               // Draped, MSL, then AGL objects after the AGL comment.
                               C(Op::kDefinition8, 0),
                               C(Op::kPoolSelect, 0),
                               C(Op::kObject, 0, 0),
                               C(Op::kDefinition8, 1),
                               C(Op::kPoolSelect, 1),
                               C(Op::kObject, 0, 1),
                               C(Op::kComment8),
                               C(Op::kDefinition8, 2),
                               C(Op::kObject, 0, 0),
                               // The polygon under its filter.
                               C(Op::kComment8),
                               C(Op::kDefinition8, 3),
                               C(Op::kPoolSelect, 3),
                               C(Op::kPolygonRange, 9, 0, 3),
                               // The patch, back to no filter.
                               C(Op::kComment8),
                               C(Op::kDefinition8, 4),
                               C(Op::kPoolSelect, 2),
                               C(Op::kPatchFlagsLod, 1),
                               C(Op::kFanRange, 0, 0, 3),
                               // The road.
                               C(Op::kDefinition8, 5),
                               C(Op::kPoolSelect, 0),
                               C(Op::kRoadSubtype, 2),
                               C(Op::kNetworkChainRange, 0, 0, 2),
                           }));
  // Comments: AGL on, filter 7, filter -1 (u16 type, i32 value each).
  EXPECT_EQ(dsf.commentData, std::string("\x02\x00\x01\x00\x00\x00"
                                         "\x01\x00\x07\x00\x00\x00"
                                         "\x01\x00\xff\xff\xff\xff",
                                         18));
}

TEST(DsfBuilder, PutsAPatchsCrossPoolPrimitivesLastAndCutsItsTrianglesIntoStrips) {
  DsfBuilder b(kTile);
  b.BeginPatch(0, 0.0f, -1.0f, 1, 5);
  b.BeginPrimitive(2);  // spans the cells west and east of 12.5
  Vertex(b, 12.1, 47.1);
  Vertex(b, 12.9, 47.1);
  Vertex(b, 12.1, 47.2);
  b.EndPrimitive();
  b.BeginPrimitive(0);  // a quad that makes one strip, and a lone triangle
  for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{{12.1, 47.1},
                                                                       {12.2, 47.1},
                                                                       {12.1, 47.2},
                                                                       {12.1, 47.2},
                                                                       {12.2, 47.1},
                                                                       {12.2, 47.2},
                                                                       {12.3, 47.3},
                                                                       {12.4, 47.3},
                                                                       {12.3, 47.4}})
    Vertex(b, lon, lat);
  b.EndPrimitive();
  EXPECT_EQ(b.EndPatch(), 3u);
  DsfFile dsf;
  b.Finish(dsf);
  ASSERT_EQ(dsf.pools16.size(), 2u);
  ASSERT_EQ(dsf.commands.size(), 7u);
  EXPECT_EQ(Commands(dsf),
            (std::vector<Cmd>{C(Op::kJunctionOffset, 0), C(Op::kDefinition8, 0),
                              C(Op::kPoolSelect, 0), C(Op::kPatchFlagsLod, 1), C(Op::kStrip),
                              C(Op::kTrianglesRange, 0, 4, 7), C(Op::kFanCrossPool)}));
  // Shared points keep their first index: the strip runs a, b, c, d = 0, 2, 1, 3.
  EXPECT_EQ(ListOf(dsf, dsf.commands[4]), (std::vector<std::uint32_t>{0, 2, 1, 3}));
  // Cross-pool vertices are (pool, index) pairs.
  EXPECT_EQ(ListOf(dsf, dsf.commands[6]), (std::vector<std::uint32_t>{0, 0, 1, 0, 0, 1}));
}

// A point on the line between two cells goes to the first cell that holds it, the western or
// southern one; one a hair past the line, to the cell beyond.
TEST(DsfBuilder, APointOnACellLineGoesToTheFirstCellThatHoldsIt) {
  struct Case {
    double lon, lat;
    std::size_t pools;
    bool crossPool;
  };
  const Case cases[] = {{12.5, 47.2, 1, false},
                        {12.2, 47.5, 1, false},
                        {12.5, 47.5, 1, false},
                        {12.5 + 1e-9, 47.2, 2, true},
                        {12.2, 47.5 + 1e-9, 2, true}};
  for (const Case& c : cases) {
    DsfBuilder b(kTile);
    b.BeginPatch(0, 0.0f, -1.0f, 1, 5);
    b.BeginPrimitive(2);
    Vertex(b, 12.1, 47.1);
    Vertex(b, c.lon, c.lat);
    Vertex(b, 12.1, 47.2);
    b.EndPrimitive();
    b.EndPatch();
    DsfFile dsf;
    b.Finish(dsf);
    EXPECT_EQ(dsf.pools16.size(), c.pools) << c.lon << " " << c.lat;
    EXPECT_EQ(dsf.commands.back().op == Op::kFanCrossPool, c.crossPool) << c.lon << " " << c.lat;
  }
}

TEST(DsfBuilder, FillsTheStraightAndCurvedNetworkPoolsLongestFirst) {
  DsfBuilder b(kTile);
  b.AddSegment(0, 1, false, {12.1, 47.1, 0.0, 1.0, 12.2, 47.1, 0.0, 2.0});
  b.AddSegment(0, 1, false, {12.5, 47.5, 0.0, 3.0, 12.6, 47.5, 0.0, 0.0, 12.7, 47.5, 0.0, 4.0});
  b.AddSegment(0, 1, true,
               {12.1, 47.9, 0.0, 5.0, 12.1, 47.8, 0.0, 12.2, 47.9, 0.0, 6.0, 12.2, 47.8, 0.0});
  DsfFile dsf;
  b.Finish(dsf);
  ASSERT_EQ(dsf.pools32.size(), 2u);
  const PointPool& straight = dsf.pools32[0];
  ASSERT_EQ(straight.planes, 4);
  ASSERT_EQ(straight.count, 5u);
  // The junction IDs are stored as they are (scale 0), the 3-point segment first.
  EXPECT_EQ(straight.scales[3], (PlaneScale{0.0f, 0.0f}));
  EXPECT_EQ(straight.scales[0], (PlaneScale{1.0f, 12.0f}));
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < straight.count; ++i) ids.push_back(straight.Value(i, 3));
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{3, 0, 4, 1, 2}));
  EXPECT_EQ(dsf.pools32[1].planes, 7);
  EXPECT_EQ(dsf.pools32[1].count, 2u);
  // Curved roads are drawn first; then straight ones by their place in the pool.
  std::vector<Cmd> chains;
  for (const Command& c : dsf.commands)
    if (c.op == Op::kNetworkChainRange || c.op == Op::kPoolSelect)
      chains.push_back(C(c.op, c.value, c.first, c.end));
  EXPECT_EQ(chains, (std::vector<Cmd>{C(Op::kPoolSelect, 1), C(Op::kNetworkChainRange, 0, 0, 2),
                                      C(Op::kPoolSelect, 0), C(Op::kNetworkChainRange, 0, 0, 3),
                                      C(Op::kNetworkChainRange, 0, 3, 5)}));

  // Without curved roads the second pool is still there, without planes.
  DsfBuilder straightOnly(kTile);
  straightOnly.AddSegment(0, 1, false, {12.1, 47.1, 0.0, 1.0, 12.2, 47.1, 0.0, 2.0});
  DsfFile plain;
  straightOnly.Finish(plain);
  ASSERT_EQ(plain.pools32.size(), 2u);
  EXPECT_EQ(plain.pools32[1].planes, 0);
  EXPECT_EQ(plain.pools32[1].count, 0u);
}

TEST(DsfBuilder, MovesTheJunctionOffsetWhenAChainWouldEndPast65535) {
  DsfBuilder b(kTile);
  for (int s = 0; s < 2; ++s) {
    std::vector<double> points;
    for (int i = 0; i < 40000; ++i)
      points.insert(points.end(), {12.1 + 0.00001 * i, 47.1 + 0.1 * s, 0.0, i == 0 ? 1.0 : 0.0});
    b.AddSegment(0, 1, false, std::move(points));
  }
  DsfFile dsf;
  b.Finish(dsf);
  const std::vector<Cmd> all = Commands(dsf);
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(std::vector<Cmd>(all.end() - 3, all.end()),
            (std::vector<Cmd>{C(Op::kNetworkChainRange, 0, 0, 40000), C(Op::kJunctionOffset, 40000),
                              C(Op::kNetworkChainRange, 0, 0, 40000)}));
}

TEST(DsfBuilder, RefusesWhatItCannotStore) {
  const double heading[3] = {12.5, 47.5, 400.0};
  const struct {
    std::function<void()> act;
    std::string message;
  } cases[] = {
      {[] {
         const DsfBuilder b(TileSettings{12.0, 13.0, 47.0, 48.0, 65, 1.0, 0.0});
       },
       "DIVISIONS must be 1 to 64"},
      {[] { DsfBuilder(kTile).BeginPatch(0, 0.0f, -1.0f, 0, 4); },
       "a patch holds 5 to 9 coordinates per vertex, not 4"},
      {[&] { DsfBuilder(kTile).AddObject(0, heading); },
       "object cannot be stored: heading 400 is outside 0 to 360"},
      {[] {
         DsfBuilder(kTile).AddSegment(0, 1, false, {13.5, 47.5, 0.0, 1.0});
       },
       "road point cannot be stored: longitude 13.5 is outside 12 to 13"},
  };
  for (const auto& c : cases) {
    try {
      c.act();
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const DsfError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace veltrana::dsflib
