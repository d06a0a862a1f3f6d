#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrana {

// A tile's DSF text held once in memory, one entry per line without its terminator.
// Lines end with LF, CR LF or CR.
class DsfText {
 public:
  DsfText() = default;
  explicit DsfText(std::string text);

  std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view Line(std::size_t i) const;
  void clear();

 private:
  std::string text_;
  // starts_[i] is where line i begins; the last entry is the end of the text.
  std::vector<std::uint64_t> starts_;
};

// Reads the file whole; throws IoError naming the path when it cannot be opened or read.
DsfText ReadDsfTextFile(const std::string& path);

// Word k (from 1) of a line: runs of characters other than the space character; tabs are
// ordinary characters. An absent word is empty.
std::string_view Word(std::string_view line, int k);
// Number of words of a line.
int WordCount(std::string_view line);

// True when the line contains the keyword anywhere, compared without regard to letter case.
// The keyword must be given in upper case.
bool ContainsKeyword(std::string_view line, std::string_view upperKeyword);

}  // namespace veltrana
