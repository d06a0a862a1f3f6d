// Shared by the job and paths file targets.
#pragma once

#include <string>
#include <string_view>

namespace veltrana::fuzz {

// True when every "key = value" line of a written file reads back to the value as written.
// The writers put values as they are; the reader trims them and takes off one pair of
// surrounding quotes, so a value with spaces or control characters at either end, or wrapped in
// quotes, cannot round trip.
inline bool ReadsBackAsWritten(std::string_view file) {
  while (!file.empty()) {
    const std::size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
    const std::size_t eq = line.find(" = ");
    if (eq == std::string_view::npos) continue;
    const std::string_view value = line.substr(eq + 3);
    if (value.empty()) continue;
    auto space = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    if (space(value.front()) || space(value.back())) return false;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return false;
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return false;
  }
  return true;
}

}  // namespace veltrana::fuzz
