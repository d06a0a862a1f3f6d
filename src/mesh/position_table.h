#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace veltrana {

// Numbers each distinct key pair in order of first sight: 0, 1, 2, ... Open addressing with
// linear probing over 8-byte slots (a hash tag and the id), the keys kept once by id; the stages
// look up hundreds of thousands of positions per tile and the table must stay small.
class PositionTable {
 public:
  static constexpr std::uint32_t kAbsent = 0xffffffffu;

  explicit PositionTable(std::size_t expectedKeys = 0) {
    std::size_t capacity = 16;
    while (capacity < expectedKeys * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    a_.reserve(expectedKeys);
    b_.reserve(expectedKeys);
  }

  // The id of the pair, added when new.
  std::uint32_t Insert(std::uint64_t a, std::uint64_t b) {
    if ((a_.size() + 1) * 2 > slots_.size()) Grow();
    const std::uint64_t h = Hash(a, b);
    const std::size_t i = Probe(a, b, h);
    if (slots_[i].id != kAbsent) return slots_[i].id;
    const auto id = static_cast<std::uint32_t>(a_.size());
    slots_[i] = Slot{static_cast<std::uint32_t>(h >> 32), id};
    a_.push_back(a);
    b_.push_back(b);
    return id;
  }

  std::uint32_t Find(std::uint64_t a, std::uint64_t b) const {
    return slots_[Probe(a, b, Hash(a, b))].id;
  }

  std::uint32_t size() const { return static_cast<std::uint32_t>(a_.size()); }

  // Keys for positions compared as numbers: -0 and +0 are one key.
  static std::uint64_t NumberKey(double v) { return std::bit_cast<std::uint64_t>(v + 0.0); }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t id = kAbsent;
  };

  static std::uint64_t Hash(std::uint64_t a, std::uint64_t b) {
    std::uint64_t h =
        a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h;
  }

  // The slot that holds the pair, or else the empty slot where it would go.
  std::size_t Probe(std::uint64_t a, std::uint64_t b, std::uint64_t h) const {
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    std::size_t i = h & mask_;
    while (slots_[i].id != kAbsent) {
      const Slot s = slots_[i];
      if (s.tag == tag && a_[s.id] == a && b_[s.id] == b) break;
      i = (i + 1) & mask_;
    }
    return i;
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id == kAbsent) continue;
      std::size_t i = Hash(a_[s.id], b_[s.id]) & mask_;
      while (slots_[i].id != kAbsent) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::uint64_t> a_;
  std::vector<std::uint64_t> b_;
};

}  // namespace veltrana
