#include "dsf/dsf_text.h"

#include "planning/errors.h"
#include "platform/file_ops.h"

namespace veltrana {

DsfText::DsfText(std::string text) : text_(std::move(text)) {
  const std::size_t n = text_.size();
  std::size_t i = 0;
  while (i < n) {
    starts_.push_back(i);
    while (i < n && text_[i] != '\n' && text_[i] != '\r') ++i;
    if (i == n) break;
    if (text_[i] == '\r' && i + 1 < n && text_[i + 1] == '\n') ++i;
    ++i;
  }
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

bool ContainsKeyword(std::string_view line, std::string_view upperKeyword) {
  const std::size_t m = upperKeyword.size();
  if (m == 0) return true;
  if (line.size() < m) return false;
  const char first = upperKeyword[0];
  for (std::size_t i = 0; i + m <= line.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != first) continue;
    std::size_t k = 1;
    for (; k < m; ++k) {
      char d = line[i + k];
      if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 32);
      if (d != upperKeyword[k]) break;
    }
    if (k == m) return true;
  }
  return false;
}

}  // namespace veltrana
