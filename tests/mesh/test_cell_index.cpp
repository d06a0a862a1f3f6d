/*
 * Checks an index that numbers pairs of keys by first appearance and chains the entries added
 * under each pair, read either through ForEach or by stepping from First through Next to kEnd.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/cell_index.h"

namespace veltrana {
namespace {

std::string Chain(const CellIndex<char>& index, std::uint64_t a, std::uint64_t b) {
  std::string entries;
  index.ForEach(a, b, [&](char entry) { entries += entry; });
  return entries;
}

TEST(CellIndex, NumbersKeysByFirstSightAndChainsEntriesInTheOrderAdded) {
  CellIndex<char> index;
  // Add returns the number of the pair, not of the entry, and (1, 2) and (2, 1) are different
  // keys.
  EXPECT_EQ(index.Add(1, 2, 'a'), 0u);
  EXPECT_EQ(index.Add(2, 1, 'b'), 1u);
  EXPECT_EQ(index.Add(1, 2, 'c'), 0u);
  EXPECT_EQ(index.Add(1, 2, 'd'), 0u);
  EXPECT_EQ(index.Add(2, 1, 'e'), 1u);
  EXPECT_EQ(index.KeyCount(), 2u);
  EXPECT_EQ(Chain(index, 1, 2), "acd");
  EXPECT_EQ(Chain(index, 2, 1), "be");

  // The chain of key 1 walked by entry numbers: entries 1 and 4.
  EXPECT_EQ(index.Find(2, 1), 1u);
  EXPECT_EQ(index.First(1), 1u);
  EXPECT_EQ(index[index.First(1)], 'b');
  EXPECT_EQ(index.Next(1), 4u);
  EXPECT_EQ(index.Next(4), CellIndex<char>::kEnd);
}

TEST(CellIndex, KeyNeverAddedHasNoEntries) {
  CellIndex<char> index(4);
  index.Add(7, 8, 'x');
  // The reversed pair counts as absent, and walking it visits nothing.
  EXPECT_EQ(index.Find(8, 7), PositionTable::kAbsent);
  EXPECT_EQ(Chain(index, 8, 7), "");
  EXPECT_EQ(Chain(index, 7, 8), "x");
}

}  // namespace
}  // namespace veltrana
