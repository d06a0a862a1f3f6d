#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace veltrana::dsflib::detail {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

inline std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Splits off the first word.
inline std::string_view NextWord(std::string_view& s) {
  s = SkipBlanks(s);
  std::size_t n = 0;
  while (n < s.size() && !IsBlank(s[n])) ++n;
  const std::string_view word = s.substr(0, n);
  s.remove_prefix(n);
  return word;
}

// What the parser reads of a raw line (without its '\n'): everything from '#' dropped, then CRs
// at the end and the leading blanks.
inline std::string_view TrimLine(std::string_view raw) {
  if (const std::size_t hash = raw.find('#'); hash != std::string_view::npos)
    raw = raw.substr(0, hash);
  while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) raw.remove_suffix(1);
  return SkipBlanks(raw);
}

// Walks the text line by line and gives the lines that are not empty once trimmed.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    while (pos_ < text_.size()) {
      const std::size_t stop = text_.find('\n', pos_);
      const std::size_t end = stop == std::string_view::npos ? text_.size() : stop;
      const std::string_view raw = TrimLine(text_.substr(pos_, end - pos_));
      pos_ = end + 1;
      ++number_;
      if (raw.empty()) continue;
      line = raw;
      return true;
    }
    return false;
  }
  // The number of the line last given; after the last one, the number of lines in the text.
  std::size_t Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

// The starts of the lines whose first word, as Lines and NextWord read it, is PROPERTY,
// DIVISIONS or HEIGHTS and begins in [from, to), in text order. Each word is searched for rather
// than the text split into lines: only a find with nothing but blanks before it on its line, and
// the whole first word of its trimmed line, counts.
std::vector<std::size_t> FindSettingLines(std::string_view text, std::size_t from, std::size_t to);

// The settings lines of a text in text order, with their numbers. The text is searched in
// `parts` parts at once, one per thread: the first reading of a big text's pages is what costs.
class SettingLines {
 public:
  SettingLines(std::string_view text, std::size_t parts);
  // The next such line, trimmed, and its number.
  bool Next(std::string_view& line, std::size_t& number);

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
  std::size_t next_ = 0;     // the index in starts_ of the line given next
  std::size_t counted_ = 0;  // the '\n' before this position are counted
  std::size_t newlines_ = 0;
};

}  // namespace veltrana::dsflib::detail
