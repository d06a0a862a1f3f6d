#include "platform/large_blocks.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veltrana {
namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
#endif

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
#if defined(__linux__)
  const std::size_t size = RoundUp(bytes);
  if (size < bytes || size + kHugePage < size) throw std::bad_alloc();
  // Map one huge page more than needed and trim both ends to a huge-page boundary: only aligned
  // 2 MiB spans can be backed by huge pages.
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
#if defined(__linux__)
  munmap(block, RoundUp(bytes));
#else
  (void)bytes;
  ::operator delete(block);
#endif
}

}  // namespace veltrana
