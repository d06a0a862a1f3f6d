#include "platform/large_blocks.h"

#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veltrana {
namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}
#endif

// The pool of middle-sized blocks: each chunk hands out its room front to back and counts the
// blocks still in use; freed room is not reused until the whole chunk is free.
constexpr std::size_t kChunkBytes = std::size_t{32} << 20;
constexpr std::size_t kPoolAlignment = 64;

struct Chunk {
  char* base = nullptr;
  std::size_t used = 0;
  std::size_t live = 0;
};

class BlockPool {
 public:
  void* Allocate(std::size_t bytes) {
    const std::size_t size = (bytes + kPoolAlignment - 1) / kPoolAlignment * kPoolAlignment;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (current_ == kNone || chunks_[current_].used + size > kChunkBytes) {
      chunks_.reserve(chunks_.size() + 1);  // so that a failure below leaves the pool as it was
      Chunk chunk;
      chunk.base = static_cast<char*>(AllocateLargeBlock(kChunkBytes));
      chunks_.push_back(chunk);
      current_ = chunks_.size() - 1;
    }
    Chunk& chunk = chunks_[current_];
    void* block = chunk.base + chunk.used;
    chunk.used += size;
    ++chunk.live;
    return block;
  }

  void Free(void* block) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto* p = static_cast<const char*>(block);
    std::size_t k = 0;
    while (k < chunks_.size() && !(p >= chunks_[k].base && p < chunks_[k].base + kChunkBytes)) ++k;
    if (k == chunks_.size() || --chunks_[k].live > 0) return;
    if (k == current_) {
      chunks_[k].used = 0;  // the chunk being filled starts over; its pages are already there
      return;
    }
    FreeLargeBlock(chunks_[k].base, kChunkBytes);
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(k));
    if (current_ != kNone && current_ > k) --current_;
  }

  std::size_t ChunkCount() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return chunks_.size();
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::mutex mutex_;
  std::vector<Chunk> chunks_;
  std::size_t current_ = kNone;  // the chunk blocks are carved from
};

BlockPool& Pool() {
  static BlockPool* pool = new BlockPool;  // never destroyed: blocks may outlive static objects
  return *pool;
}

}  // namespace

void* AllocatePooledBlock(std::size_t bytes) {
  if (!LargeBlocksAreLazy()) return ::operator new(bytes);
  return Pool().Allocate(bytes);
}

void FreePooledBlock(void* block, std::size_t /*bytes*/) noexcept {
  if (!LargeBlocksAreLazy()) {
    ::operator delete(block);
    return;
  }
  Pool().Free(block);
}

std::size_t PooledChunkCount() {
  return Pool().ChunkCount();
}

void* AllocateLargeBlock(std::size_t bytes) {
#if defined(__linux__)
  const std::size_t size = RoundUp(bytes);
  if (size < bytes || size + kHugePage < size) throw std::bad_alloc();
  // Map one huge page more than needed and trim both ends to a huge-page boundary: only aligned
  // 2 MiB spans can be backed by huge pages.
  void* mapped =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t tail = start + size + kHugePage - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, size, MADV_HUGEPAGE);  // only advice: ordinary pages serve as well
  return block;
#else
  return ::operator new(bytes);
#endif
}

bool LargeBlocksAreLazy() {
#if defined(__linux__)
  return true;
#else
  return false;
#endif
}

char* ReleaseLargeBlockSpans(char* from, char* to) noexcept {
#if defined(__linux__)
  const auto first =
      (reinterpret_cast<std::uintptr_t>(from) + kHugePage - 1) / kHugePage * kHugePage;
  const auto last = reinterpret_cast<std::uintptr_t>(to) / kHugePage * kHugePage;
  if (last <= first) return from;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  return from + (last - reinterpret_cast<std::uintptr_t>(from));
#else
  (void)to;
  return from;
#endif
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
#if defined(__linux__)
  munmap(block, RoundUp(bytes));
#else
  (void)bytes;
  ::operator delete(block);
#endif
}

}  // namespace veltrana
