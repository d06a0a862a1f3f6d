#include "model/dsf_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/errors.h"
#include "platform/file_ops.h"

namespace veltrana {

DsfText::DsfText(std::string_view text) : buffer_(text.size()) {
  if (!text.empty()) std::memcpy(buffer_.data(), text.data(), text.size());
  text_ = std::string_view(buffer_.data(), text.size());
  IndexLines();
}

DsfText::DsfText(LargeBuffer buffer, std::size_t size) : buffer_(std::move(buffer)) {
  text_ = std::string_view(buffer_.data(), std::min(size, buffer_.size()));
  IndexLines();
}

void DsfText::IndexLines() {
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
    if (cr == nullptr) {
      i = end + 1;
    } else {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
      i = (at + 1 == end) ? end + 1 : at + 1;
    }
  }
  if (i > n) i = n;
  starts_.push_back(n);
}

std::string_view DsfText::Line(std::size_t i) const {
  std::size_t begin = starts_[i];
  std::size_t end = starts_[i + 1];
  if (end > begin && text_[end - 1] == '\n') --end;
  if (end > begin && text_[end - 1] == '\r') --end;
  return text_.substr(begin, end - begin);
}

void DsfText::clear() {
  buffer_ = LargeBuffer();
  text_ = {};
  starts_.clear();
  starts_.shrink_to_fit();
}

DsfText ReadDsfTextFile(const std::string& path) {
  if (FolderExists(path)) throw IoError("Cannot read \"" + path + "\": it is a folder");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw IoError("Cannot open \"" + path + "\" for reading");
  // Read straight into one uninitialised block sized from the file; should the file have grown
  // meanwhile, the block doubles until the true end is reached.
  std::error_code ec;
  const auto expected = std::filesystem::file_size(path, ec);
  LargeBuffer buffer(ec ? std::size_t{1} << 16 : static_cast<std::size_t>(expected) + 1);
  std::size_t size = 0;
  while (true) {
    if (size == buffer.size()) {
      LargeBuffer bigger(buffer.size() * 2);
      std::memcpy(bigger.data(), buffer.data(), size);
      buffer = std::move(bigger);
    }
    const std::size_t got = std::fread(buffer.data() + size, 1, buffer.size() - size, file);
    size += got;
    if (got == 0) break;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw IoError("Cannot read \"" + path + "\"");
  return DsfText(std::move(buffer), size);
}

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

bool Keyword::In(std::string_view line) const {
  const std::size_t m = text_.size();
  if (m == 0) return true;
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i + m <= n) {
    std::size_t k = m;
    while (k > 0) {
      char c = line[i + k - 1];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c != text_[k - 1]) break;
      --k;
    }
    if (k == 0) return true;
    i += skip_[static_cast<unsigned char>(line[i + m - 1])];
  }
  return false;
}

bool ContainsKeyword(std::string_view line, std::string_view upperKeyword) {
  return Keyword(upperKeyword).In(line);
}

}  // namespace veltrana
