// The order in which text2dsf writes polygons and roads (and so the order dsf2text prints them):
// sorted by their keys with std::sort, not kept in text order.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/dsf_vectors.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/text_to_dsf.h"

namespace veltrana::dsflib {
namespace {

// A tile of one degree in 8 divisions, which makes a division 0.125 degrees wide.
const std::string kTile =
    "PROPERTY sim/west -122\nPROPERTY sim/east -121\nPROPERTY sim/north 48\nPROPERTY sim/south "
    "47\nDIVISIONS 8\n";

// A file that cannot be opened gives an empty string, which the caller takes as the sign to skip
// its test.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(VELTRANA_SOURCE_DIR) / "tests/data/dsf" / name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// text2dsf, then dsf2text of the written bytes.
std::string RoundTrip(const std::string& text) {
  std::string out;
  WriteDsfText(ReadDsf(WriteDsf(TextToDsf(text, {}))), {}, [&](std::string_view s) { out += s; },
               {});
  return out;
}

// For every line starting with `start`, the index in `lons` of the longitude nearest the first
// coordinate of the line after it (`coordinate` is the field that holds it).
std::vector<int> Order(const std::string& text, std::string_view start, std::size_t coordinate,
                       const std::vector<double>& lons) {
  const std::vector<std::string> lines = dsftest::SplitLines(text);
  std::vector<int> order;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // A prefix test: "BEGIN_SEGMENT" therefore also finds BEGIN_SEGMENT_CURVED.
    if (lines[k].rfind(start, 0) != 0) continue;
    // A segment has its first coordinate on its own line. A polygon has BEGIN_WINDING in between,
    // so its first point is two lines further down.
    std::istringstream fields(lines[k].rfind("BEGIN_SEGMENT", 0) == 0 ? lines[k] : lines[k + 2]);
    std::string field;
    // The last field read is the one that stays: field 1 of "POLYGON_POINT -121.99 47.01", field 4
    // of "BEGIN_SEGMENT 0 1 1 -121.9".
    for (std::size_t f = 0; f <= coordinate; ++f) fields >> field;
    const double lon = std::stod(field);
    // The nearest longitude is taken, not an equal one, because a stored coordinate may come back
    // slightly rounded. The entries of `lons` must therefore lie further apart than that rounding;
    // on a tie the lower index wins.
    int best = 0;
    for (std::size_t i = 1; i < lons.size(); ++i)
      if (std::fabs(lons[i] - lon) < std::fabs(lons[best] - lon)) best = static_cast<int>(i);
    order.push_back(best);
  }
  return order;
}

std::string Triangle(unsigned def, unsigned param, double lon, double lat) {
  std::ostringstream text;
  // Ten significant digits give a three-digit longitude seven decimals, enough for the
  // 0.001-degree sides.
  text.precision(10);
  text << "BEGIN_POLYGON " << def << ' ' << param << " 2\nBEGIN_WINDING\n"
       << "POLYGON_POINT " << lon << ' ' << lat << "\nPOLYGON_POINT " << lon + 0.001 << ' ' << lat
       << "\nPOLYGON_POINT " << lon + 0.001 << ' ' << lat + 0.001 << "\nEND_WINDING\nEND_POLYGON\n";
  return text.str();
}

TEST(WriteOrder, PolygonsByKindDefinitionPoolAndParam) {
  const std::string fixture = Fixture("polygon_order.txt");
  if (fixture.empty()) GTEST_SKIP() << "fixture missing";
  // Entry k is the first longitude of polygon k in the fixture, so the expected vector lists text
  // positions in output order.
  const std::vector<double> lons{-121.7, -121.99, -121.49, -121.98, -121.95, -121.94};
  // Text order 0..5. Depth 2 before depth 3; within depth 2, definition 0 before 1; #4 and #5
  // joined the pool of #1 (made before the pool of #2), and param 3 goes before param 7.
  EXPECT_EQ(Order(RoundTrip(fixture), "BEGIN_POLYGON", 1, lons),
            (std::vector<int>{1, 5, 4, 2, 3, 0}));
}

TEST(WriteOrder, SmallPolygonJoinsAnEarlierPoolAndJumpsForward) {
  // Same definition, spread over the tile: #2 fits the 0.125-degree pool made for #0.
  const std::string text = kTile + "POLYGON_DEF lib/a.pol\n" + Triangle(0, 0, -121.99, 47.01) +
                           Triangle(0, 0, -121.49, 47.51) + Triangle(0, 0, -121.95, 47.05);
  // #0 and #2 together reach from -121.99 to -121.949, well within 0.125 degrees, while #1 starts
  // half a degree away. Sharing the first pool puts #2 ahead of #1.
  EXPECT_EQ(Order(RoundTrip(text), "BEGIN_POLYGON", 1, {-121.99, -121.49, -121.95}),
            (std::vector<int>{0, 2, 1}));
}

// The keys are all equal here, and std::sort promises no order for equal elements. The expected
// order is that of libstdc++, which partitions ranges of more than 16 elements: the middle element
// 8 is swapped to the front as pivot, then positions 1 to 16 are swapped pairwise from both ends,
// which reverses them. Another standard library may give another order.
TEST(WriteOrder, EqualPolygonsPastSixteenFollowStdSort) {
  std::string text = kTile + "POLYGON_DEF lib/a.pol\n";
  std::vector<double> lons;
  for (int k = 0; k < 17; ++k) {
    lons.push_back(-121.99 + 0.005 * k);
    text += Triangle(0, 0, lons.back(), 47.01);
  }
  EXPECT_EQ(Order(RoundTrip(text), "BEGIN_POLYGON", 1, lons),
            (std::vector<int>{8, 16, 15, 14, 13, 12, 11, 10, 9, 0, 7, 6, 5, 4, 3, 2, 1}));

  // Sixteen keep text order.
  std::string sixteen = kTile + "POLYGON_DEF lib/a.pol\n";
  // At 16 elements only the insertion sort runs, and it does not move equal elements past each
  // other.
  for (int k = 0; k < 16; ++k) sixteen += Triangle(0, 0, lons[k], 47.01);
  std::vector<int> textOrder(16);
  for (int k = 0; k < 16; ++k) textOrder[k] = k;
  EXPECT_EQ(Order(RoundTrip(sixteen), "BEGIN_POLYGON", 1, lons), textOrder);
}

TEST(WriteOrder, DepthThreePolygonPoolStoresItsThirdPlaneRaw) {
  const std::string text = kTile +
                           "POLYGON_DEF lib/a.pol\nBEGIN_POLYGON 0 9 3\nBEGIN_WINDING\n"
                           "POLYGON_POINT -121.7 47.3 123.75\nPOLYGON_POINT -121.69 47.3 5\n"
                           "POLYGON_POINT -121.69 47.31 65535\nEND_WINDING\nEND_POLYGON\n";
  const DsfFile dsf = ReadDsf(WriteDsf(TextToDsf(text, {})));
  ASSERT_EQ(dsf.pools16.size(), 1u);
  ASSERT_EQ(dsf.pools16[0].planes, 3);
  // Scale 0 marks a plane stored without scaling, so the values go in as 16-bit integers: 123.75
  // loses its fraction and becomes 123, and 65535 is the largest that fits.
  EXPECT_EQ(dsf.pools16[0].scales[2], (PlaneScale{0.0f, 0.0f}));
  EXPECT_EQ(dsf.pools16[0].Value(0, 2), 123u);
  EXPECT_EQ(dsf.pools16[0].Value(1, 2), 5u);
  EXPECT_EQ(dsf.pools16[0].Value(2, 2), 65535u);
}

TEST(WriteOrder, RoadsCurvedFirstAndLongestFirstInTheirPool) {
  const std::string roads =
      kTile +
      "NETWORK_DEF lib/a.net\nNETWORK_DEF lib/b.net\n"
      "BEGIN_SEGMENT 0 1 1 -121.9 47.1 0\nEND_SEGMENT 2 -121.8 47.1 0\n"
      "BEGIN_SEGMENT 0 1 3 -121.7 47.1 0\nSHAPE_POINT -121.65 47.1 0\nEND_SEGMENT 4 -121.6 47.1 0\n"
      "BEGIN_SEGMENT_CURVED 1 1 5 -121.5 47.1 0 -121.5 47.2 0\n"
      "END_SEGMENT_CURVED 6 -121.4 47.1 0 -121.4 47.2 0\n";
  // The curved road comes first although it is last in the text and uses definition 1. Both plain
  // roads span 0.1 degree, so it is the point count that puts #1 (three points) before #0 (two).
  EXPECT_EQ(Order(RoundTrip(roads), "BEGIN_SEGMENT", 4, {-121.9, -121.7, -121.5}),
            (std::vector<int>{2, 1, 0}));
}

TEST(WriteOrder, EqualRoadsPastSixteenAreSortedTwiceByStdSort) {
  std::string text = kTile + "NETWORK_DEF lib/a.net\n";
  std::vector<double> lons;
  for (int k = 0; k < 17; ++k) {
    lons.push_back(-121.99 + 0.01 * k);
    std::ostringstream road;
    road.precision(10);
    // Each road gets two node numbers of its own, 1 and 2 for k = 0, 3 and 4 for k = 1, so no two
    // roads share a junction.
    road << "BEGIN_SEGMENT 0 1 " << 2 * k + 1 << ' ' << lons.back() << " 47.5 0\nEND_SEGMENT "
         << 2 * k + 2 << ' ' << lons.back() << " 47.6 0\n";
    text += road.str();
  }
  // This is the permutation of the 17 equal polygons applied twice. The first sort gives 8, 16,
  // 15, ..., 9, 0, 7, ..., 1; the second takes its middle element, 9, to the front and reverses
  // the rest, which brings 1 to 7 back into text order.
  EXPECT_EQ(Order(RoundTrip(text), "BEGIN_SEGMENT", 4, lons),
            (std::vector<int>{9, 1, 2, 3, 4, 5, 6, 7, 0, 8, 10, 11, 12, 13, 14, 15, 16}));
}

}  // namespace
}  // namespace veltrana::dsflib
