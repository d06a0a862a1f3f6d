#pragma once

#include <cstdint>
#include <vector>

#include "mesh/position_table.h"

namespace veltrana {

// Entries filed under a two-part key (a cell of a grid, or an exact position), the entries of a
// key chained in the order they were added. Keys are numbered in order of first sight, as
// PositionTable numbers them; entries are numbered in the order they were added.
template <typename Entry>
class CellIndex {
 public:
  // The entry after the last of a key's chain.
  static constexpr std::uint32_t kEnd = 0xffffffffu;

  explicit CellIndex(std::size_t expectedKeys = 0) : keys_(expectedKeys) {}

  // Files `entry` under key (a, b) and returns the key's number.
  std::uint32_t Add(std::uint64_t a, std::uint64_t b, const Entry& entry) {
    const std::uint32_t key = keys_.Insert(a, b);
    const auto e = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(entry);
    next_.push_back(kEnd);
    if (key == head_.size()) {
      head_.push_back(e);
      tail_.push_back(e);
    } else {
      next_[tail_[key]] = e;
      tail_[key] = e;
    }
    return key;
  }

  // The number of key (a, b), PositionTable::kAbsent when nothing was filed under it.
  std::uint32_t Find(std::uint64_t a, std::uint64_t b) const { return keys_.Find(a, b); }
  std::uint32_t KeyCount() const { return keys_.size(); }

  // The first entry of key number `key`, and the entry after entry `e` under the same key: the
  // chain runs First(key), Next(First(key)), ... up to kEnd.
  std::uint32_t First(std::uint32_t key) const { return head_[key]; }
  std::uint32_t Next(std::uint32_t e) const { return next_[e]; }
  const Entry& operator[](std::uint32_t e) const { return entries_[e]; }

  // Calls f with every entry under key (a, b), in the order they were added.
  template <typename F>
  void ForEach(std::uint64_t a, std::uint64_t b, F&& f) const {
    const std::uint32_t key = Find(a, b);
    if (key == PositionTable::kAbsent) return;
    for (std::uint32_t e = head_[key]; e != kEnd; e = next_[e]) f(entries_[e]);
  }

 private:
  PositionTable keys_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> tail_;
};

}  // namespace veltrana
