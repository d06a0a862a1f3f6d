#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/errors.h"
#include "model/dsf_text.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

TEST(DsfText, SplitsOnLfCrLfAndCr) {
  const DsfText text("a\nb\r\nc\rd\r\n\ne");
  ASSERT_EQ(text.size(), 6u);
  const std::vector<std::string_view> expected = {"a", "b", "c", "d", "", "e"};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(text.Line(i), expected[i]) << i;
  EXPECT_EQ(DsfText("").size(), 0u);
  EXPECT_EQ(DsfText("x\n").size(), 1u);
}

// A tile's text is read straight into one large block: every line as the text holds it, both for
// a text past the large-block size and a short one, and a copy keeps its own lines.
TEST(ReadDsfTextFile, ReadsEveryLineOfSmallAndLargeTexts) {
  testing::TempDir dir;
  std::string large;
  for (int i = 0; large.size() < (std::size_t{6} << 20); ++i) {
    large += "PATCH_VERTEX " + std::to_string(i) + " 33.5 12 0 0" + (i % 3 ? "\r\n" : "\n");
  }
  for (const std::string& content : {std::string("a\r\nb\rc"), std::string(), large}) {
    const std::string path = (dir.path() / "tile.txt").string();
    std::ofstream(path, std::ios::binary) << content;
    const DsfText read = ReadDsfTextFile(path);
    const DsfText expected(content);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read.Line(i), expected.Line(i)) << i;
    DsfText copy = read;
    copy = DsfText(copy);
    ASSERT_EQ(copy.size(), read.size());
    if (!content.empty()) {
      EXPECT_EQ(copy.Line(copy.size() - 1), read.Line(read.size() - 1));
    }
  }
}

TEST(ReadDsfTextFile, MissingFilesAndFoldersNameThePath) {
  testing::TempDir dir;
  const std::string missing = (dir.path() / "none.txt").string();
  for (const std::string& path : {missing, dir.str()}) {
    try {
      ReadDsfTextFile(path);
      ADD_FAILURE() << path;
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(DsfText, WordsSplitOnSpacesOnly) {
  const std::string_view line = "  PATCH_VERTEX  1.5\t2 3   4";
  EXPECT_EQ(Word(line, 1), "PATCH_VERTEX");
  EXPECT_EQ(Word(line, 2), "1.5\t2");
  EXPECT_EQ(Word(line, 3), "3");
  EXPECT_EQ(Word(line, 4), "4");
  EXPECT_EQ(Word(line, 5), "");
  EXPECT_EQ(WordCount(line), 4);
  EXPECT_EQ(WordCount("   "), 0);
}

TEST(DsfText, KeywordsMatchAnywhereInAnyCase) {
  EXPECT_TRUE(ContainsKeyword("  begin_patch 1 0 -1 1 5", "BEGIN_PATCH"));
  EXPECT_TRUE(ContainsKeyword("xxEnd_Primitive", "END_PRIMITIVE"));
  EXPECT_TRUE(ContainsKeyword("BEGIN_PRIMITIVE 1", "BEGIN_PRIMITIVE 1"));
  EXPECT_FALSE(ContainsKeyword("BEGIN_PRIMITIVE  1", "BEGIN_PRIMITIVE 1"));
  EXPECT_FALSE(ContainsKeyword("END_PRIMITIV", "END_PRIMITIVE"));
}

}  // namespace
}  // namespace veltrana
