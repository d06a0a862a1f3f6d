#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/large_blocks.h"

namespace veltrana {

// A tile's DSF text held once in memory, one entry per line without its terminator.
// Lines end with LF, CR LF or CR.
class DsfText {
 public:
  DsfText() = default;
  explicit DsfText(std::string_view text);
  // Takes the first `size` bytes of the buffer as the text.
  DsfText(LargeBuffer buffer, std::size_t size);
  DsfText(const DsfText& other) : DsfText(other.text_) {}
  DsfText& operator=(const DsfText& other) {
    if (this != &other) *this = DsfText(other.text_);
    return *this;
  }
  DsfText(DsfText&&) noexcept = default;
  DsfText& operator=(DsfText&&) noexcept = default;

  std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view Line(std::size_t i) const;
  // The whole text, line ends included.
  std::string_view Whole() const { return text_; }
  void clear();

 private:
  void IndexLines();
  LargeBuffer buffer_;
  std::string_view text_;  // the text within buffer_
  // starts_[i] is where line i begins; the last entry is the end of the text.
  std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>> starts_;
};

// Reads the file whole; throws IoError naming the path when it cannot be opened or read.
DsfText ReadDsfTextFile(const std::string& path);

// Word k (from 1) of a line: runs of characters other than the space character; tabs are
// ordinary characters. An absent word is empty.
std::string_view Word(std::string_view line, int k);
// Number of words of a line.
int WordCount(std::string_view line);

// A keyword of the DSF text, found anywhere in a line without regard to letter case. Made once
// (it holds a skip table), so that testing millions of lines costs a few comparisons per line.
class Keyword {
 public:
  // `upper` must be in upper case.
  constexpr explicit Keyword(std::string_view upper) : text_(upper) {
    const std::size_t m = upper.size();
    for (auto& s : skip_) s = static_cast<std::uint8_t>(m > 255 ? 255 : m);
    for (std::size_t i = 0; i + 1 < m; ++i) {
      const auto c = static_cast<unsigned char>(upper[i]);
      skip_[c] = static_cast<std::uint8_t>(m - 1 - i);
      if (c >= 'A' && c <= 'Z') skip_[c + 32] = static_cast<std::uint8_t>(m - 1 - i);
    }
  }
  bool In(std::string_view line) const;

 private:
  std::string_view text_;
  std::array<std::uint8_t, 256> skip_{};
};

// True when the line contains the keyword anywhere, compared without regard to letter case.
// The keyword must be given in upper case.
bool ContainsKeyword(std::string_view line, std::string_view upperKeyword);

// Words 1 to n of a line in one pass (absent words are empty).
template <int N>
std::array<std::string_view, N> FirstWords(std::string_view line) {
  std::array<std::string_view, N> words{};
  std::size_t i = 0;
  for (int w = 0; w < N; ++w) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    words[w] = line.substr(start, i - start);
  }
  return words;
}

}  // namespace veltrana
