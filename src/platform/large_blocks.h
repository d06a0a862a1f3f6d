#pragma once

#include <cstddef>
#include <new>

namespace veltrana {

// Blocks of at least this many bytes come from LargeBlock instead of the heap.
inline constexpr std::size_t LargeBlockThreshold = std::size_t{4} << 20;

// A block for the whole-tile collections (hundreds of megabytes of vertices): on Linux it is
// mapped on its own and asks for transparent huge pages, so that filling it costs one page
// fault per 2 MiB instead of one per 4 KiB. Throws std::bad_alloc when memory runs out.
void* AllocateLargeBlock(std::size_t bytes);
// Returns a block from AllocateLargeBlock; `bytes` is the size it was asked for.
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

// Allocator for containers that may grow to whole-tile size; small ones stay on the heap.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;

  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= LargeBlockThreshold) return static_cast<T*>(AllocateLargeBlock(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= LargeBlockThreshold) {
      FreeLargeBlock(p, bytes);
    } else {
      ::operator delete(p);
    }
  }

  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace veltrana
