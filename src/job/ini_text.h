#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltrana {

// The INI-like text of the input and paths files: "[Section]" lines, "key = value" lines,
// section and key names without regard to letter case, trimmed values with one pair of
// surrounding quotes removed. Lines before the first section, empty lines and ";" lines are
// ignored, as is a byte order mark at the start; when a key appears twice in a section the first
// one counts. Reading and each look-up take time linear in the text's and the name's length.
class IniText {
 public:
  IniText() = default;
  explicit IniText(std::string_view text);

  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string Get(std::string_view section, std::string_view key, std::string_view fallback) const;

  // Every section and key line as written (trimmed), in the order of the text, so that a reader
  // can name the ones it does not know. A key line before the first section is not listed.
  struct Name {
    std::string section;
    std::string key;  // empty for a "[Section]" line
  };
  const std::vector<Name>& Names() const { return names_; }

 private:
  std::vector<Name> names_;
  // Values by lower-case section name, then by lower-case key.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections_;
};

}  // namespace veltrana
