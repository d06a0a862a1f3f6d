#pragma once

// Helpers shared by the DSF library and converter tests: the golden vectors folder and the
// comparison of DSF texts that the vectors' README prescribes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace veltrana::dsftest {

inline std::filesystem::path VectorsDir() {
  return VELTRANA_DSF_VECTORS;
}

// The good cases, each a folder with input.txt, expected.dsf, expected.txt, expected.packed.dsf.
inline const std::vector<std::string>& GoodCases() {
  static const std::vector<std::string> cases{"tiny", "overlay", "edge", "mesh_xp9",
                                              "raster_small"};
  return cases;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t stop = text.find('\n', pos);
    const std::size_t end = stop == std::string_view::npos ? text.size() : stop;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// The text without the lines that legitimately differ: "# file:" (echoes the input path) and the
// second banner line (names the writing program).
inline std::vector<std::string> ComparableLines(std::string_view text) {
  std::vector<std::string> lines = SplitLines(text);
  if (lines.size() > 1 && lines[1].rfind("800", 0) == 0) lines[1] = "800";
  std::erase_if(lines, [](const std::string& l) { return l.rfind("# file:", 0) == 0; });
  return lines;
}

// One patch of a DSF text: its header, its triangles (each rotated to start at its smallest
// vertex line, so winding counts but the starting vertex does not) and its strips and fans.
struct PatchContent {
  std::string header;
  std::vector<std::string> triangles;
  std::vector<std::string> stripsAndFans;
};

struct SplitText {
  std::vector<std::string> outside;  // every line outside patches, a marker where a patch was
  std::vector<PatchContent> patches;
};

inline std::string Triangle(const std::string& a, const std::string& b, const std::string& c) {
  const std::string* v[3] = {&a, &b, &c};
  int first = 0;
  for (int i = 1; i < 3; ++i)
    if (*v[i] < *v[first]) first = i;
  return *v[first] + "|" + *v[(first + 1) % 3] + "|" + *v[(first + 2) % 3];
}

inline SplitText SplitPatches(std::string_view text) {
  SplitText out;
  PatchContent* patch = nullptr;
  int type = 0;
  std::vector<std::string> verts;
  for (const std::string& line : ComparableLines(text)) {
    if (line.rfind("BEGIN_PATCH", 0) == 0) {
      out.patches.push_back({line, {}, {}});
      patch = &out.patches.back();
      out.outside.push_back("<patch>");
    } else if (patch != nullptr && line == "END_PATCH") {
      std::sort(patch->triangles.begin(), patch->triangles.end());
      std::sort(patch->stripsAndFans.begin(), patch->stripsAndFans.end());
      patch = nullptr;
    } else if (patch != nullptr && line.rfind("BEGIN_PRIMITIVE ", 0) == 0) {
      type = std::stoi(line.substr(16));
      verts.clear();
    } else if (patch != nullptr && line.rfind("PATCH_VERTEX", 0) == 0) {
      verts.push_back(line);
    } else if (patch != nullptr && line == "END_PRIMITIVE") {
      for (std::size_t k = 0; k + 2 < verts.size(); k += type == 0 ? 3 : 1) {
        if (type == 0) patch->triangles.push_back(Triangle(verts[k], verts[k + 1], verts[k + 2]));
        if (type == 1)
          patch->triangles.push_back(k % 2 == 0 ? Triangle(verts[k], verts[k + 1], verts[k + 2])
                                                : Triangle(verts[k + 1], verts[k], verts[k + 2]));
        if (type == 2) patch->triangles.push_back(Triangle(verts[0], verts[k + 1], verts[k + 2]));
      }
      if (type != 0) {
        std::string joined = std::to_string(type);
        for (const auto& v : verts) joined += "\n" + v;
        patch->stripsAndFans.push_back(joined);
      }
    } else {
      out.outside.push_back(line);
    }
  }
  return out;
}

// Strips and fans per patch of a text2dsf input.
inline std::vector<std::size_t> InputStripsAndFans(std::string_view input) {
  std::vector<std::size_t> counts;
  for (const std::string& line : SplitLines(input)) {
    if (line.rfind("BEGIN_PATCH", 0) == 0) counts.push_back(0);
    if ((line.rfind("BEGIN_PRIMITIVE 1", 0) == 0 || line.rfind("BEGIN_PRIMITIVE 2", 0) == 0) &&
        !counts.empty())
      ++counts.back();
  }
  return counts;
}

// The vectors' rule for text2dsf output: every line outside patches equal; per patch the same
// header and the same triangles with their winding; the input's strips and fans kept as given
// (at least that many of our strips and fans appear, vertex for vertex, in the expected patch).
inline void ExpectSameDecodedText(std::string_view actual, std::string_view expected,
                                  std::string_view input) {
  const SplitText a = SplitPatches(actual);
  const SplitText e = SplitPatches(expected);
  EXPECT_EQ(a.outside, e.outside);
  ASSERT_EQ(a.patches.size(), e.patches.size());
  const std::vector<std::size_t> kept = InputStripsAndFans(input);
  for (std::size_t k = 0; k < a.patches.size(); ++k) {
    SCOPED_TRACE("patch " + std::to_string(k));
    EXPECT_EQ(a.patches[k].header, e.patches[k].header);
    EXPECT_TRUE(a.patches[k].triangles == e.patches[k].triangles);
    std::vector<std::string> common;
    std::set_intersection(a.patches[k].stripsAndFans.begin(), a.patches[k].stripsAndFans.end(),
                          e.patches[k].stripsAndFans.begin(), e.patches[k].stripsAndFans.end(),
                          std::back_inserter(common));
    EXPECT_GE(common.size(), k < kept.size() ? kept[k] : 0);
  }
}

}  // namespace veltrana::dsftest

#define VELTRANA_SKIP_WITHOUT_DSF_VECTORS()                              \
  if (!std::filesystem::is_directory(::veltrana::dsftest::VectorsDir())) \
  GTEST_SKIP() << "DSF vectors not found at " << ::veltrana::dsftest::VectorsDir()
