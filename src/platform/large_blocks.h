#pragma once

#include <cstddef>
#include <cstring>
#include <new>

namespace veltrana {

// Blocks of at least this many bytes come from LargeBlock instead of the heap.
inline constexpr std::size_t LargeBlockThreshold = std::size_t{4} << 20;

// A block for the whole-tile collections (hundreds of megabytes of vertices): on Linux it is
// mapped on its own and asks for transparent huge pages, so that filling it costs one page
// fault per 2 MiB instead of one per 4 KiB. Throws std::bad_alloc when memory runs out.
void* AllocateLargeBlock(std::size_t bytes);
// True when a large block costs memory only where it is written (Linux maps it lazily), so that
// room reserved on a generous estimate is free until used. Such blocks also start out zeroed.
bool LargeBlocksAreLazy();
// Returns a block from AllocateLargeBlock; `bytes` is the size it was asked for.
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;
// Gives the memory of the whole 2 MiB spans within [from, to) of a block from AllocateLargeBlock
// back to the system where large blocks are lazy (elsewhere it does nothing): those bytes read as
// zero afterwards. For the front of a list that is read once, front to back, and then dropped.
// Returns where the spans given back end (`from` when there were none), where the next call
// may start.
char* ReleaseLargeBlockSpans(char* from, char* to) noexcept;

// Reserves room for `count` elements in `list` (a vector with LargeBlockAllocator) where such
// room costs memory only where it is written, so that a generous estimate is free until used and
// the list never moves while it grows within it. Elsewhere, or when the room cannot be had, the
// list is left to grow as needed.
template <typename List>
void ReserveGenerously(List& list, std::size_t count) {
  if (!LargeBlocksAreLazy()) return;
  try {
    list.reserve(count);
  } catch (const std::bad_alloc&) {
    // Only an estimate: the list grows as needed without it.
  }
}

// Blocks from this size up to LargeBlockThreshold are pooled where large blocks are lazy.
inline constexpr std::size_t PooledBlockThreshold = std::size_t{256} << 10;
// A block of a middle size (an image's vertex list, a few hundred of which make up a tile):
// where large blocks are lazy, such blocks are carved one after another out of shared chunks
// that ask for huge pages, so that filling them does not fault in 4 KiB pages either; elsewhere
// it comes from the heap. Safe to call from several threads. Throws std::bad_alloc.
void* AllocatePooledBlock(std::size_t bytes);
// Returns a block from AllocatePooledBlock; `bytes` is the size it was asked for. A chunk is
// given back once none of its blocks is in use (the last one used is kept for reuse).
void FreePooledBlock(void* block, std::size_t bytes) noexcept;
// The chunks the pool holds now.
std::size_t PooledChunkCount();

// A block of bytes owned alone, left uninitialised: room for a whole file's bytes.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  explicit LargeBuffer(std::size_t bytes)
      : data_(bytes >= LargeBlockThreshold ? static_cast<char*>(AllocateLargeBlock(bytes))
                                           : new char[bytes > 0 ? bytes : 1]),
        size_(bytes) {}
  // A block whose bytes are all zero.
  static LargeBuffer Zeroed(std::size_t bytes) {
    LargeBuffer buffer(bytes);
    if (bytes > 0 && !(bytes >= LargeBlockThreshold && LargeBlocksAreLazy())) {
      std::memset(buffer.data(), 0, bytes);
    }
    return buffer;
  }
  ~LargeBuffer() { Release(); }
  LargeBuffer(LargeBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  LargeBuffer& operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void Release() noexcept {
    if (data_ == nullptr) return;
    if (size_ >= LargeBlockThreshold) {
      FreeLargeBlock(data_, size_);
    } else {
      delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
  }
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Allocator for containers that may grow to whole-tile size; small ones stay on the heap.
template <typename T>
struct LargeBlockAllocator {
  static_assert(alignof(T) <= 64);
  using value_type = T;

  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= LargeBlockThreshold) return static_cast<T*>(AllocateLargeBlock(bytes));
    if (bytes >= PooledBlockThreshold) return static_cast<T*>(AllocatePooledBlock(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= LargeBlockThreshold) {
      FreeLargeBlock(p, bytes);
    } else if (bytes >= PooledBlockThreshold) {
      FreePooledBlock(p, bytes);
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
