// The HEIGHTS guess of dsf2text: which pools count (by the commands that use them), which plane
// holds the elevation, and the guess made from their ranges.

#include <gtest/gtest.h>

#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_samples.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/dsf_vectors.h"
#include "dsflib/dsf_writer.h"

namespace veltrana::dsflib {
namespace {

using dsftest::Add;
using dsftest::MakePool;

DsfFile Tile(std::string overlay) {
  DsfFile dsf;
  dsf.properties = {
      {"sim/west", "12"}, {"sim/east", "13"}, {"sim/south", "47"}, {"sim/north", "48"}};
  if (!overlay.empty()) dsf.properties.emplace_back("sim/overlay", std::move(overlay));
  return dsf;
}

// A pool of one point with the given elevation plane (scale = range, offset).
PointPool ObjectPool(unsigned planes, float range = 0, float offset = 0) {
  std::vector<std::vector<std::uint32_t>> values(planes, std::vector<std::uint32_t>{7});
  std::vector<PlaneScale> scales{{0.125f, 12}, {0.125f, 47}, {360, 0}};
  if (planes > 3) scales.push_back({range, offset});
  return MakePool(1, values, scales);
}

PointPool TerrainPool(float range, float offset) {
  return MakePool(3, {{0, 65535, 0}, {0, 0, 65535}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}},
                  {{1, 12}, {1, 47}, {range, offset}, {2, -1}, {2, -1}});
}

// An airport overlay: objects placed from a draped-object pool of three planes.
DsfFile AirportOverlay() {
  DsfFile dsf = Tile("1");
  dsf.properties.emplace_back("sim/filter/aptid", "LOWS");
  dsf.objectDefs = {"lib/airport/lights.obj"};
  dsf.polygonDefs = {"lib/airport/apron.pol"};
  dsf.pools16.push_back(ObjectPool(3));
  dsf.pools16.push_back(MakePool(3, {{0, 9, 9}, {0, 0, 9}}, {{0.125f, 12}, {0.125f, 47}}));
  Add(dsf, Op::kPoolSelect, 0);
  Add(dsf, Op::kDefinition8, 0);
  Add(dsf, Op::kObject, 0, 0);
  Add(dsf, Op::kPoolSelect, 1);
  Add(dsf, Op::kPolygonRange, 0, 0, 3);
  return dsf;
}

// The pool comment closing line, DIVISIONS and HEIGHTS of the text of `dsf` (after a write and
// a read, as a real file would come).
std::string HeightLines(const DsfFile& dsf) {
  std::string text;
  WriteDsfText(ReadDsf(WriteDsf(dsf)), {}, [&](std::string_view s) { text += s; }, {});
  std::string lines;
  for (const std::string& line : dsftest::SplitLines(text)) {
    if (line.find("pools found") != std::string::npos || line.rfind("HEIGHTS", 0) == 0)
      lines += line + "\n";
  }
  return lines;
}

TEST(HeightGuess, AirportOverlayWithDrapedObjectsGetsTheFineStep) {
  EXPECT_EQ(HeightLines(AirportOverlay()),
            "# pool  2: # obj_pools found: 1\n"
            "HEIGHTS 0.03125 0.0  # max encodeable 2047.96875\n");
}

TEST(HeightGuess, CountedPoolsFollowTheCommandsThatUseThem) {
  struct Case {
    const char* name;
    DsfFile dsf;
    std::string expected;
  };
  std::vector<Case> cases;

  // An overlay holding only polygons counts no pool.
  DsfFile polygons = Tile("1");
  polygons.polygonDefs = {"a.pol"};
  polygons.pools16.push_back(TerrainPool(1000, 0));
  Add(polygons, Op::kPoolSelect, 0);
  Add(polygons, Op::kDefinition8, 0);
  Add(polygons, Op::kPolygonRange, 0, 0, 3);
  cases.push_back({"polygons only", polygons,
                   "# pool  1: # obj_pools found: 0\n"
                   "HEIGHTS 0.50000 0.0  # max encodeable 32767.50000\n"});

  // A 16-bit definition command counts the current pool even with no object after it; the MSL
  // pool's elevation plane is plane 3, and the draped pool counts as offset 0, range 0.
  DsfFile mixed = Tile("1.0");
  mixed.objectDefs.assign(300, "o.obj");
  mixed.pools16.push_back(ObjectPool(3));
  mixed.pools16.push_back(ObjectPool(4, 1000, -100));
  mixed.pools16.push_back(ObjectPool(4, 60000, -500));
  Add(mixed, Op::kPoolSelect, 0);
  Add(mixed, Op::kDefinition8, 0);
  Add(mixed, Op::kObject, 0, 0);
  Add(mixed, Op::kPoolSelect, 1);
  Add(mixed, Op::kDefinition16, 299);
  Add(mixed, Op::kPoolSelect, 2);
  Add(mixed, Op::kDefinition8, 0);
  cases.push_back({"definition command", mixed,
                   "# pool  3: # obj_pools found: 2\n"
                   "HEIGHTS 0.03125 -100.0  # max encodeable 1947.96875\n"});

  // Terrain: the pool current at the patch command counts, one selected only for the plain
  // primitives inside the patch does not, and a cross-pool primitive counts the pools it names.
  DsfFile terrain = Tile("");
  terrain.terrainDefs = {"t.ter"};
  terrain.pools16.push_back(TerrainPool(200, 10));
  terrain.pools16.push_back(TerrainPool(65535, -32768));
  terrain.pools16.push_back(TerrainPool(300, 5));
  Add(terrain, Op::kPoolSelect, 0);
  Add(terrain, Op::kDefinition8, 0);
  Add(terrain, Op::kPatchFlags, 1);
  Add(terrain, Op::kPoolSelect, 1);
  Add(terrain, Op::kTrianglesRange, 0, 0, 3);
  Add(terrain, Op::kTrianglesCrossPool, 0, 0, 0, {2, 0, 2, 1, 2, 2});
  cases.push_back({"terrain", terrain,
                   "# pool  3: # ter_pools found: 2\n"
                   "HEIGHTS 0.03125 0.0  # max encodeable 2047.96875\n"});

  // Only the first sim/overlay property decides, read like C's atoi.
  DsfFile first = AirportOverlay();
  first.properties.insert(first.properties.begin() + 4, {"sim/overlay", "0"});
  cases.push_back({"first sim/overlay is 0", first,
                   "# pool  2: # ter_pools found: 0\n"
                   "HEIGHTS 0.50000 0.0  # max encodeable 32767.50000\n"});
  DsfFile trailing = AirportOverlay();
  trailing.properties[4].second = "1abc";
  cases.push_back({"sim/overlay 1abc", trailing,
                   "# pool  2: # obj_pools found: 1\n"
                   "HEIGHTS 0.03125 0.0  # max encodeable 2047.96875\n"});

  for (const Case& c : cases) EXPECT_EQ(HeightLines(c.dsf), c.expected) << c.name;
}

}  // namespace
}  // namespace veltrana::dsflib
