#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "platform/large_blocks.h"

namespace veltrana {
namespace {

struct Block {
  unsigned char* data;
  std::size_t bytes;
  unsigned char mark;
};

void Mark(const Block& b) {
  // The first and last bytes and a few between are enough to see two blocks overlap.
  for (std::size_t at : {std::size_t{0}, b.bytes / 3, b.bytes / 2, b.bytes - 1})
    b.data[at] = b.mark;
}

bool Marked(const Block& b) {
  for (std::size_t at : {std::size_t{0}, b.bytes / 3, b.bytes / 2, b.bytes - 1}) {
    if (b.data[at] != b.mark) return false;
  }
  return true;
}

TEST(PooledBlocks, BlocksFromSeveralThreadsNeverOverlapAndChunksGoBackWhenFree) {
  const std::size_t before = PooledChunkCount();
  constexpr int kThreads = 4;
  constexpr int kBlocksEach = 60;  // about 90 MiB each: several chunks in all
  std::vector<std::vector<Block>> blocks(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &blocks] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int k = 0; k < kBlocksEach; ++k) {
        const std::size_t bytes =
            PooledBlockThreshold + random() % (LargeBlockThreshold - PooledBlockThreshold);
        Block b{static_cast<unsigned char*>(AllocatePooledBlock(bytes)), bytes,
                static_cast<unsigned char>(t * kBlocksEach + k)};
        Mark(b);
        blocks[static_cast<std::size_t>(t)].push_back(b);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<Block> all;
  for (const auto& mine : blocks) all.insert(all.end(), mine.begin(), mine.end());
  for (const Block& b : all) {
    EXPECT_TRUE(Marked(b)) << "a block was written through another one";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data) % 64, 0u);
  }
  std::sort(all.begin(), all.end(), [](const Block& a, const Block& b) { return a.data < b.data; });
  for (std::size_t k = 1; k < all.size(); ++k) {
    EXPECT_LE(all[k - 1].data + all[k - 1].bytes, all[k].data);
  }
  EXPECT_GT(PooledChunkCount(), before);

  std::shuffle(all.begin(), all.end(), std::mt19937(7));
  for (const Block& b : all) FreePooledBlock(b.data, b.bytes);
  // Only the chunk that was being filled may stay, for reuse.
  EXPECT_LE(PooledChunkCount(), before + 1);
}

TEST(PooledBlocks, AGrowingListKeepsItsContentsThroughEverySize) {
  std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>> list;
  std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>> other;
  // From the heap through the pool to a block of its own, with another list growing between.
  const std::size_t count = 2 * LargeBlockThreshold / sizeof(std::uint64_t);
  for (std::size_t k = 0; k < count; ++k) {
    list.push_back(k * 2654435761u);
    if (k % 3 == 0) other.push_back(k);
  }
  for (std::size_t k = 0; k < count; ++k) ASSERT_EQ(list[k], k * 2654435761u) << k;
  for (std::size_t k = 0; k < other.size(); ++k) ASSERT_EQ(other[k], 3 * k) << k;
}

// Only the whole 2 MiB spans inside the range are given back; every other byte keeps its value.
TEST(LargeBlocks, ReleasingSpansClearsOnlyTheWholeSpansInside) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::size_t bytes = 9 * kMiB;
  auto* block = static_cast<unsigned char*>(AllocateLargeBlock(bytes));
  std::memset(block, 0xab, bytes);
  EXPECT_EQ(ReleaseLargeBlockSpans(reinterpret_cast<char*>(block) + kMiB,
                                   reinterpret_cast<char*>(block) + 7 * kMiB),
            reinterpret_cast<char*>(block) + (LargeBlocksAreLazy() ? 6 : 1) * kMiB);
  const bool lazy = LargeBlocksAreLazy();
  for (std::size_t at = 0; at < bytes; at += 4096) {
    const bool cleared = lazy && at >= 2 * kMiB && at < 6 * kMiB;
    ASSERT_EQ(block[at], cleared ? 0 : 0xab) << at;
    ASSERT_EQ(block[at + 4095], cleared ? 0 : 0xab) << at;
  }
  char* const middle = reinterpret_cast<char*>(block) + 3 * kMiB;
  EXPECT_EQ(ReleaseLargeBlockSpans(middle, middle), middle);  // an empty range: nothing
  FreeLargeBlock(block, bytes);
}

}  // namespace
}  // namespace veltrana
