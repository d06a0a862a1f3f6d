#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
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

// One non-empty line of a block, read ahead of the parser.
struct LineRecord {
  static constexpr std::uint8_t kNoKeyword = 255;
  static constexpr std::uint8_t kNotRead = 255;

  std::string_view line;  // trimmed as Lines does
  std::size_t number;     // counted from the block's start: 1 is its first line
  std::size_t values;     // where the line's numbers start in LineBlock::values
  std::uint8_t keyword;   // index in the parser's keyword table, or kNoKeyword
  // How many numbers a PATCH_VERTEX or POLYGON_POINT line holds; kNotRead for other lines and
  // for a word that is not a number or more words than any depth takes.
  std::uint8_t reals;
};

// The lines of one block.
struct LineBlock {
  std::vector<LineRecord> records;
  std::vector<double> values;
  std::size_t lines = 0;     // lines in the block, empty ones included
  std::exception_ptr error;  // what stopped the reading of the block
};

// Reads the lines of `block` (whole lines of the text) into `out`.
void ReadBlock(std::string_view block, LineBlock& out);

// How a conversion reads its text.
struct TextParseOptions {
  std::size_t blockBytes = std::size_t{2} << 20;    // blocks are cut at the first line end after
  std::size_t workers = 1;                          // 0: every line is read on the calling thread
  std::size_t threadedFrom = std::size_t{4} << 20;  // smaller texts are read on the calling thread
};

// The options a conversion takes unless told otherwise: one worker per core besides the caller,
// at least one.
TextParseOptions DefaultParseOptions();

// Reads a text's blocks ahead of the parser on worker threads and hands them over in text order.
// At most a few blocks per worker are read ahead, so the memory stays small whatever the text's
// size. The destructor stops and joins the workers, also when the parser leaves by an exception.
class BlockReader {
 public:
  BlockReader(std::string_view text, const TextParseOptions& options);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The next block, once read; nullptr after the last. It stays valid until the next call.
  const LineBlock* Next();

 private:
  struct Slot {
    LineBlock block;
    bool ready = false;
  };
  std::size_t Start(std::size_t index) const;
  std::string_view Range(std::size_t index) const;
  void Work();

  std::string_view text_;
  std::size_t blockBytes_;
  std::size_t count_;
  std::vector<Slot> slots_;  // block k is read into slot k % size
  std::mutex mutex_;
  std::condition_variable ready_;  // a block was read
  std::condition_variable free_;   // a slot was freed, or the workers stop
  std::size_t claimed_ = 0;        // blocks a worker took
  std::size_t next_ = 0;           // the block the parser takes next
  std::size_t done_ = 0;           // the blocks the parser is done with
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace veltrana::dsflib::detail
