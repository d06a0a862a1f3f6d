#include "job/input_file_update.h"

#include <optional>
#include <vector>

#include "job/input_file.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One key line of the written form, with the section it belongs to.
struct KeyValue {
  std::string section;
  std::string key;
  std::string value;
};

// The "key = value" lines of the written input file, each with its section.
std::vector<KeyValue> WrittenValues(const SceneryJob& job, const ToolPaths& paths) {
  std::vector<KeyValue> values;
  std::string section;
  for (const std::string& line : InputFileLines(job, paths)) {
    if (line.starts_with("[")) {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const std::size_t equals = line.find(" = ");
    if (section.empty() || equals == std::string::npos) continue;
    values.push_back({section, line.substr(0, equals), line.substr(equals + 3)});
  }
  return values;
}

// What the reader sees on a line: a section header, a key line or neither.
struct LineShape {
  std::optional<std::string> section;  // the name of a "[Section]" line
  std::optional<std::string> key;      // the key of a "key = value" line
};

LineShape Shape(std::string_view line, bool first) {
  if (first && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return {};
  if (trimmed.front() == '[' && trimmed.back() == ']') {
    return {std::string(Trim(trimmed.substr(1, trimmed.size() - 2))), std::nullopt};
  }
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return {};
  return {std::nullopt, std::string(Trim(trimmed.substr(0, equals)))};
}

// The line with the value after its "=" replaced, keeping the spacing before the value and the
// quotes around it.
std::string WithValue(const std::string& line, const std::string& value) {
  const std::size_t equals = line.find('=');
  std::size_t start = equals + 1;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  const std::string_view old = Trim(std::string_view(line).substr(start));
  std::string quote;
  if (old.size() > 1 && (old.front() == '"' || old.front() == '\'') && old.back() == old.front()) {
    quote = std::string(1, old.front());
  }
  std::string spacing = line.substr(equals + 1, start - equals - 1);
  if (spacing.empty() && !value.empty()) spacing = " ";
  return line.substr(0, equals + 1) + spacing + quote + value + quote;
}

}  // namespace

std::string UpdatedInputText(std::string_view text, const SceneryJob& before,
                             const SceneryJob& after, const ToolPaths& paths) {
  const std::size_t firstEnd = text.find('\n');
  const std::string eol =
      firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r' ? "\r\n"
      : firstEnd != std::string_view::npos                                             ? "\n"
                                                                                       : "\r\n";
  const bool endsWithLineEnd = text.empty() || text.back() == '\n';
  std::vector<std::string> lines = SplitLines(text);
  if (!text.empty() && endsWithLineEnd && !lines.empty() && lines.back().empty()) lines.pop_back();

  const std::vector<KeyValue> old = WrittenValues(before, paths);
  const std::vector<KeyValue> now = WrittenValues(after, paths);
  for (std::size_t k = 0; k < now.size() && k < old.size(); ++k) {
    if (now[k].value == old[k].value) continue;
    const KeyValue& change = now[k];
    // The first line of the key in the section counts, as the reader takes it; the key is added
    // after the last key line of the section's first appearance when it is not there.
    std::optional<std::size_t> keyLine;
    std::optional<std::size_t> lastOfSection;
    bool inSection = false;
    bool sectionSeen = false;
    for (std::size_t i = 0; i < lines.size() && !keyLine; ++i) {
      const LineShape shape = Shape(lines[i], i == 0);
      if (shape.section) {
        inSection = SameName(*shape.section, change.section);
        if (inSection && !sectionSeen) lastOfSection = i;
        sectionSeen = sectionSeen || inSection;
        continue;
      }
      if (!inSection || !shape.key) continue;
      if (SameName(*shape.key, change.key)) keyLine = i;
      if (lastOfSection && *lastOfSection < i) lastOfSection = i;
    }
    const std::string written = change.key + " = " + change.value;
    if (keyLine) {
      lines[*keyLine] = WithValue(lines[*keyLine], change.value);
    } else if (lastOfSection) {
      lines.insert(lines.begin() + static_cast<long>(*lastOfSection) + 1, written);
    } else {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + change.section + "]");
      lines.push_back(written);
    }
  }

  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size() || endsWithLineEnd) out += eol;
  }
  return out;
}

void UpdateInputFile(const std::string& path, const SceneryJob& before, const SceneryJob& after,
                     const ToolPaths& paths) {
  const std::string text = ReadWholeFile(path);
  const std::string updated = UpdatedInputText(text, before, after, paths);
  TextFileWriter backup(path + ".bak");
  backup.WriteRaw(text);
  backup.Commit();
  TextFileWriter file(path);
  file.WriteRaw(updated);
  file.Commit();
}

}  // namespace veltrana
