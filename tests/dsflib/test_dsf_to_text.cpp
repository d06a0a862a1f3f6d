#include <gtest/gtest.h>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_samples.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/dsf_vectors.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/text_to_dsf.h"

namespace veltrana::dsflib {
namespace {

std::string Text(const DsfFile& dsf, bool rasterFiles = true) {
  std::string out;
  DsfTextOptions options;
  options.fileLabel = "in.dsf";
  options.rasterBase = "out.txt";
  options.rasterFiles = rasterFiles;
  WriteDsfText(
      dsf, options, [&](std::string_view s) { out += s; },
      [](const std::string&, std::string_view) {});
  return out;
}

std::vector<std::string> Keywords(const std::string& text) {
  std::vector<std::string> words;
  bool geometry = false;
  for (const std::string& line : dsftest::SplitLines(text)) {
    if (line.rfind("RASTER_DATA", 0) == 0) {
      geometry = true;
      continue;
    }
    if (geometry && line.rfind("# Result", 0) != 0) words.push_back(line.substr(0, line.find(' ')));
  }
  return words;
}

TEST(DsfToText, PrintsEveryCommandInStreamOrder) {
  const std::string text = Text(ReadDsf(WriteDsf(dsftest::EveryFeatureDsf())));
  const std::vector<std::string> polygon3{"BEGIN_POLYGON", "BEGIN_WINDING", "POLYGON_POINT",
                                          "POLYGON_POINT", "POLYGON_POINT", "END_WINDING",
                                          "END_POLYGON"};
  std::vector<std::string> expected{"FILTER",     "OBJECT_MSL", "OBJECT_MSL",
                                    "OBJECT_MSL", "OBJECT_AGL", "FILTER"};
  expected.insert(expected.end(), polygon3.begin(), polygon3.end());
  expected.insert(expected.end(), polygon3.begin(), polygon3.end());
  for (const std::vector<int>& windings : {std::vector<int>{3, 2}, std::vector<int>{2, 1}}) {
    expected.push_back("BEGIN_POLYGON");
    for (const int n : windings) {
      expected.push_back("BEGIN_WINDING");
      expected.insert(expected.end(), n, "POLYGON_POINT");
      expected.push_back("END_WINDING");
    }
    expected.push_back("END_POLYGON");
  }
  const auto primitive = [&](int vertices) {
    expected.push_back("BEGIN_PRIMITIVE");
    expected.insert(expected.end(), vertices, "PATCH_VERTEX");
    expected.push_back("END_PRIMITIVE");
  };
  expected.push_back("BEGIN_PATCH");
  primitive(3);
  expected.insert(expected.end(), {"END_PATCH", "BEGIN_PATCH"});
  primitive(3);
  primitive(3);
  expected.insert(expected.end(), {"END_PATCH", "BEGIN_PATCH"});
  for (const int n : {4, 3, 4, 4, 3, 3}) primitive(n);
  // A chain splits at inner junctions; the patch stays open until the stream ends.
  expected.insert(expected.end(), {"BEGIN_SEGMENT", "SHAPE_POINT", "END_SEGMENT", "BEGIN_SEGMENT",
                                   "SHAPE_POINT", "END_SEGMENT", "BEGIN_SEGMENT", "END_SEGMENT",
                                   "BEGIN_SEGMENT_CURVED", "END_SEGMENT_CURVED", "END_PATCH"});
  EXPECT_EQ(Keywords(text), expected);

  const std::vector<std::string> lines = dsftest::SplitLines(text);
  for (const char* line :
       {"FILTER 0", "FILTER -1", "BEGIN_PATCH 1 -1.000000 -1.000000 255 5",
        "BEGIN_PATCH 1 0.000000 1234.567017 3 5", "BEGIN_POLYGON 0 65535 4",
        "BEGIN_SEGMENT 0 3 1 12.000000000 47.000000001 -32768.000000000",
        "PROPERTY sim/filter/aptid LOWS", "RASTER_DEF elevation",
        "RASTER_DATA version=1 bpp=2 flags=5 width=2 height=2 scale=1.000000 offset=0.000000 "
        "out.txt.elevation.raw"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(DsfToText, StandardOutputRasterLinesNameNoFile) {
  const std::string text = Text(dsftest::EveryFeatureDsf(), false);
  EXPECT_NE(text.find("offset=0.000000\n"), std::string::npos);
}

TEST(DsfToText, FaultyCommandStreamsFailBeforeAnyText) {
  using dsftest::Add;
  const auto base = [] {
    DsfFile dsf;
    dsf.pools16.push_back(dsftest::MakePool(3,
                                            {{0, 1, 2}, {0, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                            {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}));
    dsf.pools16.push_back(dsftest::MakePool(1, {{0}, {0}, {0}}, {{1, 0}, {1, 0}, {1, 0}}));
    Add(dsf, Op::kDefinition8, 0);
    Add(dsf, Op::kPoolSelect, 0);
    return dsf;
  };
  const struct {
    std::vector<Command> extra;
    std::vector<std::uint32_t> list;
    std::string message;
  } cases[] = {
      {{{Op::kTriangles, 0, 0, 0, 0, 3}},
       {0, 1, 2},
       "triangle primitive outside a terrain patch at byte "},
      {{{Op::kPatch}, {Op::kTriangles, 0, 0, 0, 0, 4}},
       {0, 1, 2, 0},
       "triangle list of 4 vertices, not a multiple of 3 at byte "},
      {{{Op::kPatch}, {Op::kStripRange, 0, 0, 4}}, {}, "point 3 beyond its pool of 3 at byte "},
      {{{Op::kPatch}, {Op::kFanCrossPool, 0, 0, 0, 0, 6}},
       {0, 0, 1, 0, 0, 1},
       "patch of 5 planes uses pool 1 of 3 planes at byte "},
      {{{Op::kPoolSelect, 7}}, {}, "pool 7 does not exist at byte "},
      {{{Op::kNetworkChainRange, 0, 0, 2}},
       {},
       "network chain before any junction offset at byte "},
  };
  for (const auto& c : cases) {
    DsfFile dsf = base();
    for (Command command : c.extra) {
      command.listStart = static_cast<std::uint32_t>(dsf.indices.size());
      dsf.indices.insert(dsf.indices.end(), c.list.begin(), c.list.end());
      dsf.commands.push_back(command);
    }
    const DsfFile read = ReadDsf(WriteDsf(dsf));
    std::string text;
    try {
      DsfTextOptions options;
      WriteDsfText(read, options, [&](std::string_view s) { text += s; }, {});
      ADD_FAILURE() << "no error, expected: " << c.message;
    } catch (const DsfFormatError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
      EXPECT_EQ(e.Offset(), read.commands.back().offset) << c.message;
    }
    EXPECT_EQ(text, "");
  }
}

TEST(DsfToText, GuessesDivisionsAndHeightsLikeTheReference) {
  EXPECT_EQ(GuessDivisionsAndHeights(DsfFile{}).divisions, 2);
  EXPECT_EQ(GuessDivisionsAndHeights(DsfFile{}).step, 0.5);
  EXPECT_EQ(GuessDivisionsAndHeights(DsfFile{}).offset, 0.0);
  // A HEIGHTS 0.1 -12.3 text comes back as 0.125 -13.
  const DsfFile dsf = TextToDsf(
      "PROPERTY sim/west -122\nPROPERTY sim/east -121\nPROPERTY sim/south 47\nPROPERTY sim/north "
      "48\n"
      "DIVISIONS 16\nHEIGHTS 0.1 -12.3\nTERRAIN_DEF t.ter\nBEGIN_PATCH 0 0 -1 1 5\nBEGIN_PRIMITIVE "
      "0\n"
      "PATCH_VERTEX -121.9 47.1 10 0 0\nPATCH_VERTEX -121.9 47.2 10 0 0\nPATCH_VERTEX -121.8 47.1 "
      "10 0 0\n"
      "END_PRIMITIVE\nEND_PATCH\n",
      {});
  const HeightGuess guess = GuessDivisionsAndHeights(dsf);
  EXPECT_EQ(guess.divisions, 16);
  EXPECT_EQ(guess.step, 0.125);
  EXPECT_EQ(guess.offset, -13.0);
  EXPECT_EQ(guess.relevantPools, 3u);
}

}  // namespace
}  // namespace veltrana::dsflib
