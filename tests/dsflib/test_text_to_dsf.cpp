#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/dsf_vectors.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/number_text.h"
#include "dsflib/text_to_dsf.h"
#include "support/test_support.h"

namespace veltrana::dsflib {
namespace {

const std::string kTile =
    "PROPERTY sim/west -122\nPROPERTY sim/east -121\nPROPERTY sim/north 48\nPROPERTY sim/south "
    "47\n";
const std::string kPatch = "TERRAIN_DEF terrain/a.ter\nBEGIN_PATCH 0 0.0 -1.0 1 5\n";
const std::string kTriangle =
    "BEGIN_PRIMITIVE 0\nPATCH_VERTEX -121.9 47.1 100 0 0\nPATCH_VERTEX -121.9 47.2 103 0 0\n"
    "PATCH_VERTEX -121.8 47.1 105 0 0\nEND_PRIMITIVE\n";

// text2dsf, then dsf2text of the written bytes.
std::string RoundTrip(const std::string& text) {
  const DsfFile dsf = ReadDsf(WriteDsf(TextToDsf(text, {})));
  std::string out;
  WriteDsfText(dsf, {}, [&](std::string_view s) { out += s; }, {});
  return out;
}

std::vector<std::string> Geometry(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : dsftest::SplitLines(text)) {
    if (line.empty() || line[0] == '#' || line.rfind("PROPERTY", 0) == 0 ||
        line.rfind("DIVISIONS", 0) == 0 || line.rfind("HEIGHTS", 0) == 0 ||
        line.find("_DEF ") != std::string::npos)
      continue;
    lines.push_back(line);
  }
  return lines;
}

struct Fault {
  std::string text;
  std::string message;
};

std::vector<Fault> Faults() {
  return {
      {kTile + kPatch +
           "BEGIN_PRIMITIVE 0\nPATCH_VERTEX -121.9 47.1 100 0 0\nEND_PRIMITIVE\nEND_PATCH\n",
       "line 7: triangle primitive of 1 vertices: the count must be a multiple of 3"},
      {kTile + "TERRAIN_DEF a.ter\n" + kTriangle,
       "line 6: BEGIN_PRIMITIVE outside a patch (BEGIN_PATCH missing)"},
      {kTile + kPatch + "END_PATCH\n", "line 6: empty patch: BEGIN_PATCH without any primitive"},
      {kTile + kPatch +
           "BEGIN_PRIMITIVE 1\nPATCH_VERTEX -121.9 47.1 100 0 0\nEND_PRIMITIVE\nEND_PATCH\n",
       "line 7: strip of 1 vertices: at least 3 are needed"},
      {kTile + kPatch + "BEGIN_PRIMITIVE 0\nPATCH_VERTEX -121.9 47.1 100 0\n",
       "line 8: PATCH_VERTEX needs 5 fields, found 4"},
      {kTile + kPatch + "BEGIN_PRIMITIVE 0\nPATCH_VERTEX -121,9 47.1 100 0 0\n",
       "line 8: coordinate \"-121,9\" is not a number"},
      {kTile + kPatch + "BEGIN_PRIMITIVE 0\nPATCH_VERTEX -121.9 47.1 -5 0 0\n",
       "line 8: vertex cannot be stored: elevation -5 is outside 0 to 65535"},
      {kTile + kPatch + "BEGIN_PRIMITIVE 0\nPATCH_VERTEX -121.9 47.1 5 0 1.5\n",
       "line 8: vertex cannot be stored: normal z 1.5 is outside -1 to 1"},
      {kTile + "TERRAIN_DEF a.ter\nBEGIN_PATCH 0 0.0 -1.0 1.0 5\n",
       "line 6: patch flags \"1.0\" is not an integer"},
      {kTile + "TERRAIN_DEF a.ter\nBEGIN_PATCH 0 0.0 -1.0 1 10\n",
       "line 6: patch depth 10 is outside 5 to 9"},
      {kTile + "end_patch\n", "line 5: unknown line \"end_patch\""},
      {kTile + "OBJECT_DEF o.obj\nOBJECT 0 -121.5 47.5 361\n",
       "line 6: object cannot be stored: heading 361 is outside 0 to 360"},
      {kTile + "OBJECT_DEF o.obj\nOBJECT_MSL 0 -121.5 47.5 -1 0\n",
       "line 6: object cannot be stored: elevation -1 is outside 0 to 65535"},
      {kTile + "OBJECT 2 -121.5 47.5 0\n",
       "line 5: definition 2 does not exist (the text has 0 OBJECT_DEF lines)"},
      {kTile + "NETWORK_DEF n.net\nBEGIN_SEGMENT 0 1 0 -121.5 47.5 0\n",
       "line 6: node ID 0 is outside 1 to 4294967295"},
      {kTile + "NETWORK_DEF n.net\nBEGIN_SEGMENT 0 1 1 -121.5 47.5 0\nSHAPE_POINT_CURVED -121.5 "
               "47.5 0 0 0 0\n",
       "line 7: a segment's points must all be curved or all straight"},
      {kTile + "POLYGON_DEF p.pol\nBEGIN_POLYGON 0 0 2\nBEGIN_WINDING\n",
       "line 6: polygon is not closed (END_WINDING / END_POLYGON missing)"},
      {"PROPERTY sim/east -121\nPROPERTY sim/north 48\nPROPERTY sim/south 47\n",
       "the text has no PROPERTY sim/west line; the tile bounds sim/west, sim/east, sim/south and "
       "sim/north are required"},
      {"PROPERTY sim/west 200\n" + kTile.substr(kTile.find('\n') + 1),
       "line 1: sim/west 200.000000 is out of range"},
  };
}

TEST(TextToDsf, NamesTheLineOfEveryFault) {
  for (const Fault& c : Faults()) {
    try {
      TextToDsf(c.text, [](const std::string&) -> std::string { throw DsfError("no files"); });
      ADD_FAILURE() << "no error, expected: " << c.message;
    } catch (const DsfError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(TextToDsf, OverLongStripNamesItsBeginLine) {
  std::string text = kTile + kPatch + "BEGIN_PRIMITIVE 1\n";
  for (int i = 0; i < 256; ++i)
    text += "PATCH_VERTEX -121.99 " + std::to_string(47.01 + 0.0001 * (i / 2) + 0.00005 * (i % 2)) +
            " 100 0 0\n";
  text += "END_PRIMITIVE\nEND_PATCH\n";
  try {
    TextToDsf(text, {});
    ADD_FAILURE() << "a strip of 256 vertices was accepted";
  } catch (const DsfTextError& e) {
    EXPECT_EQ(e.Line(), 7u);
    EXPECT_EQ(std::string(e.what()), "line 7: strip of 256 vertices: at most 255 fit");
  }
}

TEST(TextToDsf, TruncatesOntoPoolStepsWithoutRisingAndKeepsPoolEdgesExact) {
  const std::string out =
      RoundTrip(kTile + kPatch +
                "BEGIN_PRIMITIVE 2\nPATCH_VERTEX -121.9 47.1 105.5 0 1\n"
                "PATCH_VERTEX -122 48 103.75 -1 0.5\nPATCH_VERTEX -121.875 47.125 0 1 -1\n"
                "END_PRIMITIVE\nEND_PATCH\n");
  const std::vector<std::string> expected{
      "BEGIN_PATCH 0 0.000000 -1.000000 1 5",
      "BEGIN_PRIMITIVE 2",
      "PATCH_VERTEX -121.900001907 47.100000000 105.000000000 -0.000015259 1.000000000",
      "PATCH_VERTEX -122.000000000 48.000000000 103.000000000 -1.000000000 0.499992370",
      "PATCH_VERTEX -121.875000000 47.125000000 0.000000000 1.000000000 -1.000000000",
      "END_PRIMITIVE",
      "END_PATCH"};
  EXPECT_EQ(Geometry(out), expected);
}

TEST(TextToDsf, DivisionsThatAreNotAPowerOfTwoCannotStoreTheNorthEdgeAsTheReference) {
  const std::string body =
      kPatch +
      "BEGIN_PRIMITIVE 0\nPATCH_VERTEX -121.5 48 1 0 0\nPATCH_VERTEX -121.4 47.9 1 0 0\n"
      "PATCH_VERTEX -121.5 47.9 1 0 0\nEND_PRIMITIVE\nEND_PATCH\n";
  EXPECT_THROW(TextToDsf(kTile + "DIVISIONS 3\n" + body, {}), DsfTextError);
  EXPECT_NO_THROW(TextToDsf(kTile + "DIVISIONS 4\n" + body, {}));
}

TEST(TextToDsf, AcceptsTheReferenceTextConventions) {
  // CR LF, tabs, comments, banner lines, settings after the geometry, a missing END_PATCH.
  const std::string text =
      "I\r\n800 written by DSFTool 2.4.0-b1\r\nDSF2TEXT\r\n\r\n# file: x.dsf\r\n"
      "TERRAIN_DEF terrain/a.ter   # comment\r\n\tBEGIN_PATCH\t0 0.0 -1.0 1 5\r\n" +
      kTriangle +
      "PROPERTY sim/west -122\r\nPROPERTY sim/east -121\r\nPROPERTY sim/north 48\r\n"
      "PROPERTY sim/south 47   # kept spaces\r\nDIVISIONS 4\r\n";
  const DsfFile dsf = TextToDsf(text, {});
  EXPECT_EQ(dsf.terrainDefs, std::vector<std::string>{"terrain/a.ter   "});
  EXPECT_EQ(dsf.properties.back().second, "47   ");
  EXPECT_EQ(GuessDivisionsAndHeights(dsf).divisions, 4);
  EXPECT_EQ(dsf.pools16.size(), 1u);  // one 1/4 degree cell
}

TEST(TextToDsf, CurvedRoadsAndTwoFieldPolygonsSurviveTheRoundTrip) {
  const std::string out = RoundTrip(
      kTile +
      "NETWORK_DEF n.net\nPOLYGON_DEF p.for\n"
      "BEGIN_SEGMENT_CURVED 0 7 1 -121.5 47.5 10 -121.4 47.4 11\n"
      "SHAPE_POINT_CURVED -121.25 47.25 0 -121.2 47.2 1\n"
      "END_SEGMENT_CURVED 2 -121 47 0 -121 47 0\n"
      "BEGIN_POLYGON 0 30\nBEGIN_WINDING\nPOLYGON_POINT -121.5 47.5\nPOLYGON_POINT -121.25 47.5\n"
      "POLYGON_POINT -121.25 47.75\nEND_WINDING\nEND_POLYGON\n");
  const std::vector<std::string> expected{"BEGIN_POLYGON 0 30 2",
                                          "BEGIN_WINDING",
                                          "POLYGON_POINT -121.500000000 47.500000000",
                                          "POLYGON_POINT -121.250000000 47.500000000",
                                          "POLYGON_POINT -121.250000000 47.750000000",
                                          "END_WINDING",
                                          "END_POLYGON",
                                          "BEGIN_SEGMENT_CURVED 0 7 1 -121.500000000 47.500000000 "
                                          "10.000000000 -121.400000000 47.400000000 11.000000000",
                                          "SHAPE_POINT_CURVED -121.250000000 47.250000000 "
                                          "0.000000000 -121.200000000 47.200000000 1.000000000",
                                          "END_SEGMENT_CURVED 2 -121.000000000 47.000000000 "
                                          "0.000000000 -121.000000000 47.000000000 0.000000000"};
  EXPECT_EQ(Geometry(out), expected);
}

TEST(TextToDsf, ObjectsComeOutDrapedThenMslThenAglSortedByFilterAndDefinition) {
  // Headings are truncated onto steps of 360/65535, so 45 prints 44.995.
  const std::string out = RoundTrip(
      kTile +
      "PROPERTY sim/filter/aptid KSEA\nOBJECT_DEF a.obj\nOBJECT_DEF b.obj\n"
      "OBJECT_AGL 0 -121.5 47.5 2 90\nFILTER 0\nOBJECT 1 -121.5 47.5 0\nFILTER -1\n"
      "OBJECT_MSL 1 -121.5 47.5 3 180\nOBJECT 1 -121.25 47.5 45\nOBJECT 0 -121.5 47.5 0\n");
  const std::vector<std::string> expected{
      "OBJECT 0 -121.500000000 47.500000000 0.000",
      "OBJECT 1 -121.250000000 47.500000000 44.995",
      "FILTER 0",
      "OBJECT 1 -121.500000000 47.500000000 0.000",
      "FILTER -1",
      "OBJECT_MSL 1 -121.500000000 47.500000000 3.00000 179.997",
      "OBJECT_AGL 0 -121.500000000 47.500000000 2.00000 89.996"};
  EXPECT_EQ(Geometry(out), expected);
}

// The synthetic tile behind the benchmarks: rows of more cells than a strip may hold are written
// as several strips, so a whole-size tile converts.
TEST(TextToDsf, SyntheticTileWithRowsLongerThanAStripConverts) {
  const std::string text = veltrana::testing::SyntheticTileText(130, 0);
  int longest = 0;  // vertices of the longest strip
  int count = 0;
  bool strip = false;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line.starts_with("BEGIN_PRIMITIVE")) {
      count = 0;
      strip = line == "BEGIN_PRIMITIVE 1";
    }
    if (strip && line.starts_with("PATCH_VERTEX")) longest = std::max(longest, ++count);
  }
  EXPECT_GT(longest, 200);
  EXPECT_LE(longest, 255);
  const DsfFile dsf = ReadDsf(WriteDsf(TextToDsf(text, {})));
  std::string out;
  WriteDsfText(dsf, {}, [&](std::string_view s) { out += s; }, {});
  EXPECT_NE(out.find("BEGIN_PATCH"), std::string::npos);
}

// The text handed over line by line: its settings lines first, then every line, the vertex lines
// as their numbers where they all read as numbers.
DsfFile ConvertByLines(const std::string& text, const FileLoader& load) {
  TextLineConverter converter(
      [&load](const std::string& path, std::uint64_t) { return load(path); });
  for (const SettingLine& line : SettingLinesOf(text)) converter.Setting(line.text, line.number);
  for (const std::string& line : dsftest::SplitLines(text)) {
    std::string_view rest = line;
    double values[16];
    std::size_t count = 0;
    bool numbers = rest.starts_with("PATCH_VERTEX ");
    rest.remove_prefix(numbers ? 13 : 0);
    while (numbers && !rest.empty() && count < 16) {
      const std::size_t space = rest.find(' ');
      numbers = ParseReal(rest.substr(0, space), values[count++]);
      rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    }
    if (numbers && count > 0) {
      converter.PatchVertex(values, count);
    } else {
      converter.Line(line);
    }
  }
  return converter.Finish();
}

// Line by line, a text gives the DSF it gives whole, and each fault its message with the same
// line number.
TEST(TextLineConverter, GivesWhatTheWholeTextGives) {
  const auto noFiles = [](const std::string&) -> std::string { throw DsfError("no files"); };
  for (const std::string& text :
       {veltrana::testing::SyntheticTileText(20, 300),
        kTile + "DIVISIONS 4\nHEIGHTS 2 -10\n" + kPatch + kTriangle + "END_PATCH\n"}) {
    EXPECT_TRUE(WriteDsf(ConvertByLines(text, noFiles)) == WriteDsf(TextToDsf(text, noFiles)));
  }
  for (const Fault& c : Faults()) {
    try {
      ConvertByLines(c.text, noFiles);
      ADD_FAILURE() << "no error, expected: " << c.message;
    } catch (const DsfError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The settings shape the tile and its pools before the first line: a settings line among the
// lines that was not given first, or one given first that the lines lack, is refused.
TEST(TextLineConverter, RefusesSettingsOtherThanThoseGivenFirst) {
  const std::string text = kTile + kPatch + kTriangle + "END_PATCH\n";
  const std::vector<SettingLine> settings = SettingLinesOf(text);
  ASSERT_EQ(settings.size(), 4u);
  // A settings line among the lines that was not given first.
  {
    TextLineConverter converter({});
    for (const SettingLine& line : settings) converter.Setting(line.text);
    EXPECT_THROW(
        {
          for (const std::string& line : dsftest::SplitLines(text + "DIVISIONS 4\n"))
            converter.Line(line);
        },
        DsfError);
  }
  // One given first that the lines lack.
  {
    TextLineConverter converter({});
    for (const SettingLine& line : settings) converter.Setting(line.text);
    converter.Setting("PROPERTY sim/planet earth");
    for (const std::string& line : dsftest::SplitLines(text)) converter.Line(line);
    EXPECT_THROW(converter.Finish(), DsfError);
  }
}

}  // namespace
}  // namespace veltrana::dsflib
