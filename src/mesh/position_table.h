#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace veltrana {

// Numbers each distinct key pair in order of first sight: 0, 1, 2, ... Open addressing with
// linear probing; the stages look up hundreds of thousands of positions per tile.
class PositionTable {
 public:
  explicit PositionTable(std::size_t expectedKeys) {
    std::size_t capacity = 16;
    while (capacity < expectedKeys * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }

  static constexpr std::uint32_t kAbsent = 0xffffffffu;

  // The id of the pair, added when new.
  std::uint32_t Insert(std::uint64_t a, std::uint64_t b) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Slot& slot = Probe(a, b);
    if (slot.id == kAbsent) {
      slot = Slot{a, b, count_++};
    }
    return slot.id;
  }

  std::uint32_t Find(std::uint64_t a, std::uint64_t b) const {
    std::size_t i = Hash(a, b) & mask_;
    while (slots_[i].id != kAbsent) {
      if (slots_[i].a == a && slots_[i].b == b) return slots_[i].id;
      i = (i + 1) & mask_;
    }
    return kAbsent;
  }

  std::uint32_t size() const { return count_; }

  // Keys for positions compared as numbers: -0 and +0 are one key.
  static std::uint64_t NumberKey(double v) { return std::bit_cast<std::uint64_t>(v + 0.0); }

 private:
  struct Slot {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t id = kAbsent;
  };

  static std::size_t Hash(std::uint64_t a, std::uint64_t b) {
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
  }

  Slot& Probe(std::uint64_t a, std::uint64_t b) {
    std::size_t i = Hash(a, b) & mask_;
    while (slots_[i].id != kAbsent && !(slots_[i].a == a && slots_[i].b == b)) i = (i + 1) & mask_;
    return slots_[i];
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id != kAbsent) Probe(s.a, s.b) = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace veltrana
