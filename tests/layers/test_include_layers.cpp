// The folders of src/ are layers: a file may include headers of its own folder, of another
// folder of its own layer, and of the layers below, never of a layer above. Folders of one layer
// must not include each other both ways. The order is written once, here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Bottom to top.
const std::vector<std::vector<std::string>> kLayers = {
    {"base", "platform"},
    {"job", "model", "dsflib"},
    {"dsf", "mesh", "output", "ac3d"},
    {"planning"},
    {"imagery"},
    {"app", "cli", "dsftool"},
};

int LayerOf(const std::string& folder) {
  for (std::size_t k = 0; k < kLayers.size(); ++k) {
    for (const std::string& name : kLayers[k]) {
      if (name == folder) return static_cast<int>(k);
    }
  }
  return -1;
}

// Every breach of the layers in the tree under `src`, one line each.
std::vector<std::string> LayerViolations(const fs::path& src) {
  static const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
  std::vector<std::string> problems;
  std::map<std::pair<std::string, std::string>, std::string> edges;  // folder pair -> a file
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const fs::path relative = fs::relative(entry.path(), src);
    const std::string folder = relative.begin()->string();
    if (folder == relative.string()) continue;  // a file directly in src/
    const std::string file = relative.generic_string();
    if (LayerOf(folder) < 0) {
      problems.push_back(file + ": the folder " + folder + " has no layer");
      continue;
    }
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[1];
      if (target == folder || LayerOf(target) < 0) continue;  // own folder, or not ours
      if (LayerOf(target) > LayerOf(folder)) {
        problems.push_back(file + ":" + std::to_string(number) + ": " + folder +
                           " includes the higher layer " + target);
      }
      edges.emplace(std::make_pair(folder, target), file);
    }
  }
  for (const auto& [pair, file] : edges) {
    const auto back = edges.find({pair.second, pair.first});
    if (pair.first < pair.second && back != edges.end()) {
      problems.push_back(pair.first + " and " + pair.second + " include each other (" + file +
                         ", " + back->second + ")");
    }
  }
  return problems;
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

TEST(IncludeLayers, TheSourceTreeKeepsItsLayers) {
  const fs::path src = fs::path(VELTRANA_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src));
  const std::vector<std::string> problems = LayerViolations(src);
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

TEST(IncludeLayers, UpwardIncludesUnknownFoldersAndCyclesAreFound) {
  const veltrana::testing::TempDir dir;
  const fs::path src = dir.path() / "src";
  WriteFile(src / "model/run.h", "#include \"base/errors.h\"\n#include <vector>\n");
  WriteFile(src / "base/errors.h", "#pragma once\n");
  WriteFile(src / "planning/generate.h", "#include \"model/run.h\"\n");
  WriteFile(src / "mesh/a.h", "#include \"dsf/b.h\"\n");
  WriteFile(src / "dsf/b.h", "#include \"mesh/a.h\"\n");
  EXPECT_EQ(Joined(LayerViolations(src)), "dsf and mesh include each other (dsf/b.h, mesh/a.h)\n");

  WriteFile(src / "base/number_text.cpp",
            "#include \"base/errors.h\"\n\n  #  include \"planning/generate.h\"\n");
  WriteFile(src / "extras/x.h", "#pragma once\n");
  const std::vector<std::string> problems = LayerViolations(src);
  ASSERT_EQ(problems.size(), 3u) << Joined(problems);
  EXPECT_EQ(problems[2], "dsf and mesh include each other (dsf/b.h, mesh/a.h)");
  const std::set<std::string> first(problems.begin(), problems.begin() + 2);
  EXPECT_EQ(first, (std::set<std::string>{
                       "base/number_text.cpp:3: base includes the higher layer planning",
                       "extras/x.h: the folder extras has no layer"}));
}
