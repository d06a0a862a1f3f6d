/*
 * Splits a DSF text into lines without copying them and searches those lines for words and
 * keywords. The constructor records where each line starts, and Line() cuts a view from two
 * neighbouring starts. Word() returns a view in turn, so such results last only while the DsfText
 * keeps its text.
 */
#include "dsf/dsf_text.h"

#include <cstring>

#include "planning/errors.h"
#include "platform/file_ops.h"

namespace veltrana {

DsfText::DsfText(std::string text) : text_(std::move(text)) {
  const char* const begin = text_.data();
  const std::size_t n = text_.size();
  starts_.reserve(n / 48 + 2);
  std::size_t i = 0;
  while (i < n) {
    starts_.push_back(i);
    const void* lf = std::memchr(begin + i, '\n', n - i);
    const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : n;
    // A CR ends a line too, alone (old Mac texts) or before the LF.
    const void* cr = std::memchr(begin + i, '\r', end - i);
    // For "a\r\nb" the CR sits just before the LF, so the starts are 0 and 3; for "a\rb\n" it
    // stands alone and they are 0 and 2.
    if (cr == nullptr) {
      i = end + 1;
    } else {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
      i = (at + 1 == end) ? end + 1 : at + 1;
    }
  }
  if (i > n) i = n;
  // This closing entry gives the last line its end, so Line(i) needs i < size().
  starts_.push_back(n);
}

std::string_view DsfText::Line(std::size_t i) const {
  std::size_t begin = starts_[i];
  std::size_t end = starts_[i + 1];
  if (end > begin && text_[end - 1] == '\n') --end;
  if (end > begin && text_[end - 1] == '\r') --end;
  return std::string_view(text_).substr(begin, end - begin);
}

void DsfText::clear() {
  text_.clear();
  text_.shrink_to_fit();
  starts_.clear();
  starts_.shrink_to_fit();
}

DsfText ReadDsfTextFile(const std::string& path) { return DsfText(ReadWholeFile(path)); }

std::string_view Word(std::string_view line, int k) {
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (int w = 1;; ++w) {
    while (i < n && line[i] == ' ') ++i;
    if (i == n) return {};
    const std::size_t start = i;
    while (i < n && line[i] != ' ') ++i;
    // A k below 1 matches no word and ends in the empty result.
    if (w == k) return line.substr(start, i - start);
  }
}

int WordCount(std::string_view line) {
  int count = 0;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && line[i] == ' ') ++i;
    if (i == n) return count;
    ++count;
    while (i < n && line[i] != ' ') ++i;
  }
}

bool Keyword::In(std::string_view line) const {
  const std::size_t m = text_.size();
  if (m == 0) return true;
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i + m <= n) {
    std::size_t k = m;
    while (k > 0) {
      // Compares from the keyword's end backwards, raising only a to z.
      char c = line[i + k - 1];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c != text_[k - 1]) break;
      --k;
    }
    if (k == 0) return true;
    // The shift is looked up by the line's character as written, so skip_ must suit both letter
    // cases.
    i += skip_[static_cast<unsigned char>(line[i + m - 1])];
  }
  return false;
}

bool ContainsKeyword(std::string_view line, std::string_view upperKeyword) {
  return Keyword(upperKeyword).In(line);
}

}  // namespace veltrana
