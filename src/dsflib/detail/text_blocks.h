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

// How a conversion reads its text. The tests take small blocks, and compare with workers = 0.
struct TextParseOptions {
  // Block k ends at the first line end at or after byte (k + 1) * blockBytes - 1.
  std::size_t blockBytes = std::size_t{1} << 20;
  // Threads that read the blocks ahead of the parser; 0: each line is read when it is handled.
  std::size_t workers = 1;
  // Texts smaller than this are read on the calling thread.
  std::size_t threadedFrom = std::size_t{4} << 20;
};

// The options a conversion takes unless told otherwise: one worker per core besides the caller,
// at least one and at most four.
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
