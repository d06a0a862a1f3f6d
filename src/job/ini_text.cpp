#include "job/ini_text.h"

#include "platform/file_ops.h"

namespace veltrana {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Unquote(std::string_view value) {
  if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

IniText::IniText(std::string_view text) {
  // Editors on Windows may start a UTF-8 file with a byte order mark; it is not part of a line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool inSection = false;
  std::string section;
  for (const std::string& raw : SplitLines(text)) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      inSection = true;
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key = Lower(Trim(line.substr(0, equals)));
    if (Find(section, key)) continue;
    entries_.push_back({section, std::move(key), Unquote(Trim(line.substr(equals + 1)))});
  }
}

std::optional<std::string> IniText::Find(std::string_view section, std::string_view key) const {
  const std::string s = Lower(section);
  const std::string k = Lower(key);
  for (const Entry& entry : entries_) {
    if (entry.section == s && entry.key == k) return entry.value;
  }
  return std::nullopt;
}

std::string IniText::Get(std::string_view section, std::string_view key,
                         std::string_view fallback) const {
  auto value = Find(section, key);
  return value ? *value : std::string(fallback);
}

}  // namespace veltrana
