#include "job/ini_text.h"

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
  // Repeated "[Section]" lines add to the same section.
  std::unordered_map<std::string, std::string>* section = nullptr;
  // Lines are looked at in place; trimming also drops the CR of a CR LF line end.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view name = Trim(line.substr(1, line.size() - 2));
      section = &sections_[Lower(name)];
      names_.push_back({std::string(name), {}});
      continue;
    }
    if (section == nullptr) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    names_.push_back({names_.back().section, std::string(Trim(line.substr(0, equals)))});
    // The first occurrence of a key counts: a later one does not replace it.
    auto [entry, added] = section->try_emplace(Lower(Trim(line.substr(0, equals))));
    if (added) entry->second = Unquote(Trim(line.substr(equals + 1)));
  }
}

std::optional<std::string> IniText::Find(std::string_view section, std::string_view key) const {
  const auto keys = sections_.find(Lower(section));
  if (keys == sections_.end()) return std::nullopt;
  const auto entry = keys->second.find(Lower(key));
  if (entry == keys->second.end()) return std::nullopt;
  return entry->second;
}

std::string IniText::Get(std::string_view section, std::string_view key,
                         std::string_view fallback) const {
  auto value = Find(section, key);
  return value ? *value : std::string(fallback);
}

}  // namespace veltrana
