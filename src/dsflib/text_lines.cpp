// The first pass of the text-to-DSF conversion: finding the settings lines.

#include "dsflib/detail/text_lines.h"

#include <algorithm>
#include <future>

namespace veltrana::dsflib::detail {

namespace {

constexpr std::string_view kSettingWords[] = {"PROPERTY", "DIVISIONS", "HEIGHTS"};

// The start of the line if `word`, found at `at`, is the first word of its line; npos if not.
std::size_t SettingLineStart(std::string_view text, std::size_t at, std::string_view word) {
  // Only blanks may stand between the start of the line and the word.
  std::size_t start = at;
  while (start > 0 && IsBlank(text[start - 1])) --start;
  if (start > 0 && text[start - 1] != '\n') return std::string_view::npos;
  // Not a longer word, nor the word after a '#'.
  const std::size_t stop = text.find('\n', at);
  const std::size_t end = stop == std::string_view::npos ? text.size() : stop;
  std::string_view rest = TrimLine(text.substr(start, end - start));
  return NextWord(rest) == word ? start : std::string_view::npos;
}

}  // namespace

std::vector<std::size_t> FindSettingLines(std::string_view text, std::size_t from, std::size_t to) {
  std::vector<std::size_t> starts;
  for (const std::string_view word : kSettingWords) {
    const std::string_view part = text.substr(0, std::min(text.size(), to + word.size() - 1));
    for (std::size_t at = part.find(word, from); at != std::string_view::npos;
         at = part.find(word, at + 1)) {
      if (const std::size_t start = SettingLineStart(text, at, word);
          start != std::string_view::npos)
        starts.push_back(start);
    }
  }
  // The three words start with different letters: a line is found once at most.
  std::sort(starts.begin(), starts.end());
  return starts;
}

SettingLines::SettingLines(std::string_view text, std::size_t parts) : text_(text) {
  parts = std::max<std::size_t>(parts, 1);
  const std::size_t size = text.size() / parts + 1;
  auto part = [text, size](std::size_t p) {
    return FindSettingLines(text, std::min(text.size(), p * size),
                            std::min(text.size(), (p + 1) * size));
  };
  // The other parts on threads of their own, if any can be had.
  std::vector<std::future<std::vector<std::size_t>>> others;
  for (std::size_t p = 1; p < parts; ++p)
    others.push_back(std::async(std::launch::async | std::launch::deferred, part, p));
  starts_ = part(0);
  for (auto& other : others) {
    const std::vector<std::size_t> starts = other.get();
    starts_.insert(starts_.end(), starts.begin(), starts.end());
  }
}

bool SettingLines::Next(std::string_view& line, std::size_t& number) {
  if (next_ == starts_.size()) return false;
  const std::size_t start = starts_[next_++];
  const std::size_t stop = text_.find('\n', start);
  line =
      TrimLine(text_.substr(start, (stop == std::string_view::npos ? text_.size() : stop) - start));
  newlines_ += static_cast<std::size_t>(
      std::count(text_.begin() + static_cast<std::ptrdiff_t>(counted_),
                 text_.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
  counted_ = start;
  number = newlines_ + 1;
  return true;
}

}  // namespace veltrana::dsflib::detail
