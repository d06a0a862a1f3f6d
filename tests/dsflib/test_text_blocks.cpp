#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dsflib/detail/text_blocks.h"
#include "dsflib/detail/text_lines.h"
#include "dsflib/detail/text_parser.h"
#include "dsflib/dsf_error.h"
#include "dsflib/dsf_vectors.h"
#include "dsflib/dsf_writer.h"

namespace veltrana::dsflib::detail {
namespace {

// A number with six decimals from millionths, written without the locale.
std::string Micro(long long micros) {
  const long long whole = std::llabs(micros) / 1000000;
  const std::string fraction = std::to_string(std::llabs(micros) % 1000000 + 1000000).substr(1);
  return (micros < 0 ? "-" : "") + std::to_string(whole) + "." + fraction;
}

// Patches of depth 5 and 7 with a triangle list, a strip and a fan each, with polygons of depth
// 2 and 4, a road and an object after each patch; comments, blank lines, CR LF line ends here
// and there, and no line end after the last line.
std::string MixedTile(int patches) {
  std::string text =
      "I\n800\nDSF2TEXT\n\n# a comment\nPROPERTY sim/west -122\r\nPROPERTY sim/east -121\n"
      "PROPERTY sim/south 47\nPROPERTY sim/north 48\nDIVISIONS 4\nTERRAIN_DEF a.ter\n"
      "TERRAIN_DEF b.ter\nPOLYGON_DEF p.pol\nNETWORK_DEF n.net\nOBJECT_DEF o.obj\n";
  unsigned seed = 7;
  auto unit = [&seed] {  // millionths in [0, 1000000)
    seed = seed * 1103515245u + 12345u;
    return static_cast<long long>((seed >> 4) % 1000000);
  };
  auto point = [&unit] { return Micro(-122000000 + unit()) + " " + Micro(47000000 + unit()); };
  for (int p = 0; p < patches; ++p) {
    const bool deep = p % 3 == 0;
    text += "BEGIN_PATCH " + std::to_string(p % 2) + " 0.0 -1.0 1 " + (deep ? "7" : "5") + "\n";
    for (int type = 0; type < 3; ++type) {
      text += "BEGIN_PRIMITIVE " + std::to_string(type) + "\n";
      for (int v = 0; v < 12; ++v) {
        text += "PATCH_VERTEX " + point() + " " + Micro(unit() * 500) + " " +
                Micro(unit() * 2 - 1000000) + "\t" + Micro(unit() - 500000);
        if (deep) text += " " + Micro(unit()) + " " + Micro(unit());
        text += v % 5 == 0 ? "  # c\r\n" : "\n";
      }
      text += "END_PRIMITIVE\n";
    }
    text += "END_PATCH\n\nBEGIN_POLYGON 0 30\nBEGIN_WINDING\n";
    for (int v = 0; v < 4; ++v) text += "POLYGON_POINT " + point() + "\n";
    text += "END_WINDING\nEND_POLYGON\nBEGIN_POLYGON 0 7 4\nBEGIN_WINDING\n";
    for (int v = 0; v < 3; ++v) text += "POLYGON_POINT " + point() + " 0.5 0.25\n";
    text += "END_WINDING\nEND_POLYGON\nBEGIN_SEGMENT 0 1 " + std::to_string(2 * p + 1) + " " +
            point() + " 0\nSHAPE_POINT " + point() + " 0\nEND_SEGMENT " +
            std::to_string(2 * p + 2) + " " + point() + " 0\nOBJECT 0 " + point() + " 90\n";
  }
  text.pop_back();
  return text;
}

TextParseOptions Inline() {
  TextParseOptions options;
  options.workers = 0;
  return options;
}

TextParseOptions Threaded(std::size_t blockBytes, std::size_t workers) {
  TextParseOptions options;
  options.blockBytes = blockBytes;
  options.workers = workers;
  options.threadedFrom = 0;
  return options;
}

// The DSF bytes, or the error.
std::string Convert(const std::string& text, const TextParseOptions& options,
                    const SizedFileLoader& load = {}) {
  try {
    return WriteDsf(TextToDsfWithOptions(text, load, options));
  } catch (const DsfError& e) {
    return std::string("error: ") + e.what();
  }
}

// The error of a conversion that must fail.
std::string Error(const std::string& text, const TextParseOptions& options) {
  const std::string result = Convert(text, options);
  return result.rfind("error: ", 0) == 0 ? result : "no error";
}

TEST(ReadBlock, RecordsKeywordNumbersAndLinesOfEveryNonEmptyLine) {
  LineBlock block;
  ReadBlock(
      "I\r\n\nPATCH_VERTEX 1 -2.5 0x10 4 5 # c\n  POLYGON_POINT 1 2\nPATCH_VERTEX 1 2,5 3\n"
      "PATCH_VERTEX 1 2 3 4 5 6 7 8 9 10\nPATCH_VERTEX\nOBJECT 0 1 2 3\n\t# only\nXYZ 1",
      block);
  const std::uint8_t no = LineRecord::kNoKeyword;
  const std::uint8_t none = LineRecord::kNotRead;
  const struct {
    std::string line;
    std::size_t number;
    std::uint8_t keyword, reals;
  } expected[] = {
      {"I", 1, no, none},
      {"PATCH_VERTEX 1 -2.5 0x10 4 5 ", 3, TextParser::kPatchVertex, 5},
      {"POLYGON_POINT 1 2", 4, TextParser::kPolygonPoint, 2},
      {"PATCH_VERTEX 1 2,5 3", 5, TextParser::kPatchVertex, none},
      {"PATCH_VERTEX 1 2 3 4 5 6 7 8 9 10", 6, TextParser::kPatchVertex, none},
      {"PATCH_VERTEX", 7, TextParser::kPatchVertex, 0},
      {"OBJECT 0 1 2 3", 8, TextParser::KeywordIndex("OBJECT"), none},
      {"XYZ 1", 10, no, none},
  };
  ASSERT_EQ(block.records.size(), std::size(expected));
  EXPECT_EQ(block.lines, 10u);
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    const LineRecord& r = block.records[k];
    EXPECT_EQ(r.line, expected[k].line);
    EXPECT_EQ(r.number, expected[k].number) << r.line;
    EXPECT_EQ(r.keyword, expected[k].keyword) << r.line;
    EXPECT_EQ(r.reals, expected[k].reals) << r.line;
  }
  const std::vector<double> values{1, -2.5, 16, 4, 5, 1, 2};
  EXPECT_EQ(block.values, values);
  EXPECT_EQ(block.records[2].values, 5u);
}

TEST(BlockReader, HandsOverEveryLineOnceInTextOrder) {
  const std::string text = "A\r\n\n  # c\n" + std::string(300, 'x') + "\nB C\r\n\r\n" +
                           std::string(70, ' ') + "D\n\n\nE";
  std::vector<std::string> walked;
  Lines lines(text);
  std::string_view line;
  while (lines.Next(line))
    walked.push_back(std::to_string(lines.Number()) + " " + std::string(line));
  for (std::size_t blockBytes : {1, 5, 64, 1000}) {
    for (std::size_t workers : {1, 2}) {
      BlockReader reader(text, Threaded(blockBytes, workers));
      std::vector<std::string> read;
      std::size_t before = 0;
      while (const LineBlock* block = reader.Next()) {
        for (const LineRecord& r : block->records)
          read.push_back(std::to_string(before + r.number) + " " + std::string(r.line));
        before += block->lines;
      }
      EXPECT_EQ(read, walked) << blockBytes << " bytes, " << workers << " workers";
      EXPECT_EQ(before, lines.Number()) << blockBytes << " bytes, " << workers << " workers";
    }
  }
}

TEST(BlockReader, StopsItsWorkersWhenLeftEarly) {
  const std::string text = MixedTile(30);
  BlockReader reader(text, Threaded(256, 3));
  ASSERT_NE(reader.Next(), nullptr);
}  // the destructor must join the workers, which wait for free slots

TEST(BlockReader, ThreadedConversionGivesTheInlineBytes) {
  const std::string text = MixedTile(60);
  const std::string expected = Convert(text, Inline());
  ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
  for (std::size_t blockBytes : {97, 4096}) {
    for (std::size_t workers : {1, 3})
      EXPECT_TRUE(Convert(text, Threaded(blockBytes, workers)) == expected)
          << blockBytes << " bytes, " << workers << " workers";
  }
}

TEST(BlockReader, ErrorsInALateBlockNameTheSameLineAsInline) {
  const std::string tile = MixedTile(40);
  const std::size_t last = static_cast<std::size_t>(std::count(tile.begin(), tile.end(), '\n')) + 1;
  const std::string patch = "\nBEGIN_PATCH 0 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n";
  const std::string vertex = "PATCH_VERTEX -121.5 47.5 5 0 0\n";
  const struct {
    std::string before, after;
    std::size_t line;  // after the tile's last line; 0 for the first line of the text
    std::string what;
  } cases[] = {
      {"", patch + "PATCH_VERTEX -121.5 47.5 1x 0 0\n", 3, "coordinate \"1x\" is not a number"},
      {"", patch + "PATCH_VERTEX -121.5 47.5 1 0 0 0\n", 3, "PATCH_VERTEX needs 5 fields, found 6"},
      {"", patch + "PATCH_VERTEX 1 2 3 4 5 6 7 8 9 10", 3, "PATCH_VERTEX needs 5 fields, found 10"},
      {"", patch + "PATCH_VERTEX -121.5 47.5 -5 0 0\n", 3,
       "vertex cannot be stored: elevation -5 is outside 0 to 65535"},
      {"", patch + "PATCH_VERTEX -121.5 47.5 5 0 0\nEND_PRIMITIVE\n", 2,
       "triangle primitive of 1 vertices: the count must be a multiple of 3"},
      {"", patch + vertex + vertex + vertex + "END_PRIMITIVE\n" + vertex, 7,
       "PATCH_VERTEX outside a primitive"},
      {"", "\n\r\nPATCH_VERTEXX 1\n", 2, "unknown line \"PATCH_VERTEXX 1\""},
      {"", "\nBEGIN_POLYGON 0 1\nBEGIN_WINDING\nPOLYGON_POINT 1 2 3\n", 3,
       "POLYGON_POINT needs 2 fields, found 3"},
      {"", "\nBEGIN_POLYGON 0 1\nBEGIN_WINDING\nPOLYGON_POINT -121.5 47.5", 1,
       "polygon is not closed (END_WINDING / END_POLYGON missing)"},
      {"BEGIN_PRIMITIVE 0\n", "", 0, "BEGIN_PRIMITIVE outside a patch (BEGIN_PATCH missing)"},
  };
  for (const auto& c : cases) {
    const std::string text = c.before + tile + c.after;
    const std::string expected =
        "error: line " + std::to_string(c.line == 0 ? 1 : last + c.line) + ": " + c.what;
    EXPECT_EQ(Error(text, Inline()), expected);
    EXPECT_EQ(Error(text, Threaded(512, 2)), expected);
  }
}

// The golden vectors, good and bad, read in blocks of a few lines.
TEST(BlockReader, VectorsConvertAsInline) {
  const std::filesystem::path root = dsftest::VectorsDir();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no vectors at " << root;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::filesystem::path input = entry.path() / "input.txt";
    if (!std::filesystem::exists(input)) continue;
    const std::string text = dsftest::ReadFile(input);
    const SizedFileLoader load = [&entry](const std::string& path, std::uint64_t) {
      return dsftest::ReadFile(entry.path() / path);
    };
    EXPECT_TRUE(Convert(text, Threaded(64, 2), load) == Convert(text, Inline(), load))
        << entry.path();
  }
}

}  // namespace
}  // namespace veltrana::dsflib::detail
