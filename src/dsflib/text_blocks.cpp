// The workers that read a big text's lines ahead of the text-to-DSF conversion's second pass.

#include "dsflib/detail/text_blocks.h"

#include <algorithm>
#include <system_error>

#include "dsflib/detail/text_lines.h"
#include "dsflib/detail/text_parser.h"
#include "dsflib/number_text.h"

namespace veltrana::dsflib::detail {

namespace {

constexpr std::size_t kMostReals = 9;  // the words of a vertex of the deepest patch

// Reads the words of `rest` as numbers onto `values`; kNotRead, and nothing added, when one is
// not a number or there are more than any line of numbers takes.
std::uint8_t ReadReals(std::string_view rest, std::vector<double>& values) {
  const std::size_t from = values.size();
  std::uint8_t n = 0;
  for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
    double v = 0.0;
    if (n == kMostReals || !ParseReal(word, v)) {
      values.resize(from);
      return LineRecord::kNotRead;
    }
    values.push_back(v);
    ++n;
  }
  return n;
}

}  // namespace

void ReadBlock(std::string_view block, LineBlock& out) {
  out.records.clear();
  out.values.clear();
  out.error = nullptr;
  Lines lines(block);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view rest = line;
    const std::uint8_t keyword = TextParser::KeywordIndex(NextWord(rest));
    LineRecord record{line, lines.Number(), out.values.size(), keyword, LineRecord::kNotRead};
    if (keyword == TextParser::kPatchVertex || keyword == TextParser::kPolygonPoint)
      record.reals = ReadReals(rest, out.values);
    out.records.push_back(record);
  }
  out.lines = lines.Number();
}

TextParseOptions DefaultParseOptions() {
  // One worker reads the lines faster than the calling thread's handlers and builder take them;
  // a few more only help on a busy machine, more than that only hold blocks in memory.
  static const unsigned cores = std::thread::hardware_concurrency();
  TextParseOptions options;
  options.workers = std::clamp(cores, 2u, 5u) - 1;
  return options;
}

BlockReader::BlockReader(std::string_view text, const TextParseOptions& options)
    : text_(text),
      blockBytes_(std::max<std::size_t>(options.blockBytes, 1)),
      count_(text.size() / blockBytes_ + (text.size() % blockBytes_ != 0)),
      slots_(2 * options.workers + 2) {
  const std::size_t workers = std::min(options.workers, count_);
  workers_.reserve(workers);
  try {
    for (std::size_t w = 0; w < workers; ++w) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for will do; with none, Next reads each block itself.
  }
}

BlockReader::~BlockReader() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  free_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// Block k starts after the first line end at or after k * blockBytes_ - 1, so that every block
// holds whole lines; a block inside a very long line is empty.
std::size_t BlockReader::Start(std::size_t index) const {
  if (index == 0) return 0;
  if (index >= count_) return text_.size();
  const std::size_t stop = text_.find('\n', index * blockBytes_ - 1);
  return stop == std::string_view::npos ? text_.size() : stop + 1;
}

std::string_view BlockReader::Range(std::size_t index) const {
  const std::size_t start = Start(index);
  return text_.substr(start, Start(index + 1) - start);
}

// A worker takes the next block once its slot is free: block k goes where block k - slots was,
// which the parser must be done with.
void BlockReader::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    free_.wait(lock,
               [this] { return stop_ || claimed_ == count_ || claimed_ < done_ + slots_.size(); });
    if (stop_ || claimed_ == count_) return;
    const std::size_t index = claimed_++;
    Slot& slot = slots_[index % slots_.size()];
    lock.unlock();
    try {
      ReadBlock(Range(index), slot.block);
    } catch (...) {
      slot.block.error = std::current_exception();
    }
    lock.lock();
    slot.ready = true;
    ready_.notify_one();
  }
}

const LineBlock* BlockReader::Next() {
  std::unique_lock lock(mutex_);
  if (next_ > 0) {
    // The parser is done with the block it took last: its slot is free again.
    slots_[(next_ - 1) % slots_.size()].ready = false;
    done_ = next_;
    free_.notify_all();
  }
  if (next_ == count_) return nullptr;
  Slot& slot = slots_[next_ % slots_.size()];
  if (workers_.empty()) {
    ReadBlock(Range(next_), slot.block);
    slot.ready = true;
  }
  ready_.wait(lock, [&slot] { return slot.ready; });
  ++next_;
  if (slot.block.error) std::rethrow_exception(slot.block.error);
  return &slot.block;
}

}  // namespace veltrana::dsflib::detail
