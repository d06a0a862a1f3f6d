/*
 * Checks how DsfText cuts a text into lines and how the word and keyword helpers read one line.
 */
#include "dsf/dsf_text.h"

#include <gtest/gtest.h>

namespace veltrana {
namespace {

TEST(DsfText, SplitsOnLfCrLfAndCr) {
  // CR LF counts as one ending, so only the extra LF gives an empty line. A final ending opens no
  // further line.
  const DsfText text("a\nb\r\nc\rd\r\n\ne");
  ASSERT_EQ(text.size(), 6u);
  const std::vector<std::string_view> expected = {"a", "b", "c", "d", "", "e"};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(text.Line(i), expected[i]) << i;
  EXPECT_EQ(DsfText("").size(), 0u);
  EXPECT_EQ(DsfText("x\n").size(), 1u);
}

TEST(DsfText, WordsSplitOnSpacesOnly) {
  // Words count from 1, a tab stays inside its word, and a position past the end gives empty text.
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
  // Spaces inside a keyword must match exactly.
  EXPECT_FALSE(ContainsKeyword("BEGIN_PRIMITIVE  1", "BEGIN_PRIMITIVE 1"));
  EXPECT_FALSE(ContainsKeyword("END_PRIMITIV", "END_PRIMITIVE"));
}

}  // namespace
}  // namespace veltrana
