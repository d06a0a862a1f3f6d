// The stages against their plain scans (tools/reference_stages.h), on random
// captured meshes: same collections, same debug files, same reporter calls in the same order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "mesh/area_edge.h"
#include "mesh/final_triangles.h"
#include "mesh/mesh_test_support.h"
#include "mesh/multi_image.h"
#include "output/st_normals.h"
#include "reference_stages.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::EventReporter;
using testing::ReadFile;
using testing::ScopedWorkingFolder;
using testing::StageRun;
using testing::TempDir;

struct Config {
  std::uint64_t seed;
  int columns;
  int rows;
  LatitudeSpacing spacing;
  XPlaneVersion version;
  bool debug;
  RunMode mode;
  bool dyadic;  // image edges that 9-decimal coordinates can hit exactly
};

std::ostream& operator<<(std::ostream& os, const Config& c) {
  return os << "seed " << c.seed << ", " << c.columns << "x" << c.rows << ", "
            << (c.spacing == LatitudeSpacing::Linear ? "linear" : "Mercator") << ", XP"
            << (c.version == XPlaneVersion::V9 ? "9" : "11") << (c.debug ? ", debug" : "")
            << ", mode " << RunModeText(c.mode) << (c.dyadic ? ", dyadic" : "");
}

std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

// "" when equal, else where and how the two lists first differ.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i])
      return "entry " + std::to_string(i) + ": \"" + a[i] + "\" vs \"" + b[i] + "\"";
  }
  if (a.size() != b.size()) {
    return "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  }
  return "";
}

std::vector<std::string> Lines(const reference::Rows& rows) {
  std::vector<std::string> lines;
  for (const reference::Row& row : rows) {
    std::string line;
    for (const std::string& field : row.text) line += field + "|";
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

class ReferenceEquivalence : public ::testing::TestWithParam<Config> {};

TEST_P(ReferenceEquivalence, StagesGiveTheReferenceOutput) {
  const Config& cfg = GetParam();
  const Rect area =
      cfg.dyadic ? Rect{-88.625, -88.375, 33.5, 33.6875} : Rect{-88.61, -88.39, 33.61, 33.77};
  const ImageGrid grid = ComputeImageGrid(CoordinatesBasis::EntireArea, cfg.spacing, area.west,
                                          area.east, area.south, area.north, cfg.columns, cfg.rows);
  testing::RandomMeshOptions options;
  options.seed = cfg.seed;
  options.cellsX = 50;
  options.cellsY = 44;
  options.rasterElevations = cfg.version == XPlaneVersion::V11;
  for (int c = 0; c <= cfg.columns; ++c) options.snapX.push_back(ImageBounds(grid, c, 0).west);
  for (int r = 0; r <= cfg.rows; ++r) options.snapY.push_back(ImageBounds(grid, 0, r).south);
  const std::string text = testing::RandomMeshText(area, options);

  RunFlags flags;
  flags.mode = cfg.mode;
  flags.DebugOutputMode = cfg.debug;
  StageRun fast(grid, cfg.version, flags);
  StageRun plain(grid, cfg.version, flags);
  testing::CaptureAndSort(fast, text);
  testing::CaptureAndSort(plain, text);
  ASSERT_GT(fast.run.mesh.BadTris.size(), 3u * 2000);
  ASSERT_GT(fast.run.mesh.BadEdgeTris.size(), 3u * 50);

  TempDir fastDir;
  TempDir plainDir;
  // An X-Plane run hands the cut pieces on to the final triangles, so they are compared as the
  // multi-image stage leaves them.
  std::vector<reference::Row> fastNewGood;
  {
    ScopedWorkingFolder cwd(fastDir.path());
    CorrectAreaEdgeTriangles(fast.run);
    CorrectMultiImageTriangles(fast.run);
    fastNewGood = reference::GroupRows(fast.run.mesh.NewGoodTris, grid, fast.run.DsfTextLines);
    CreateFinalTriangles(fast.run);
    ResolveElevations(fast.run);
    SetSTCoordinatesAndNormals(fast.run);
  }
  reference::Collections ref = reference::InputsOf(plain.run);
  {
    ScopedWorkingFolder cwd(plainDir.path());
    reference::CorrectAreaEdgeTriangles(plain.run, ref);
    reference::CorrectMultiImageTriangles(plain.run, ref);
    reference::CreateFinalTriangles(plain.run, ref);
    reference::ResolveElevations(plain.run, ref);
    reference::SetSTCoordinatesAndNormals(plain.run, ref);
  }

  const MeshRecords& mesh = fast.run.mesh;
  const DsfText& L = fast.run.DsfTextLines;
  EXPECT_EQ(FirstDifference(fast.report.events, plain.report.events), "");
  std::vector<reference::Row> fastEdge;
  std::vector<reference::Row> plainEdge;
  for (const auto& record : reference::EdgeRecordRows(mesh.GoodEdgeTris, L)) {
    fastEdge.insert(fastEdge.end(), record.begin(), record.end());
  }
  for (const auto& record : ref.GoodEdgeTris) {
    plainEdge.insert(plainEdge.end(), record.begin(), record.end());
  }
  EXPECT_EQ(mesh.GoodEdgeTris.size(), ref.GoodEdgeTris.size());
  EXPECT_EQ(FirstDifference(Lines(fastEdge), Lines(plainEdge)), "");
  EXPECT_EQ(FirstDifference(Lines(fastNewGood), Lines(ref.NewGoodTris)), "");
  EXPECT_EQ(FirstDifference(Lines(reference::GroupRows(mesh.FinalGoodTris, grid, L)),
                            Lines(ref.FinalGoodTris)),
            "");
  EXPECT_EQ(FirstDifference(Split(mesh.TriArrayDebugText), Split(ref.TriArrayDebugText)), "");
  const auto fastFiles = Files(fastDir.path());
  const auto plainFiles = Files(plainDir.path());
  EXPECT_EQ(fastFiles.size(), cfg.debug ? 4u : 0u);
  ASSERT_EQ(fastFiles.size(), plainFiles.size());
  for (const auto& [name, bytes] : fastFiles) {
    ASSERT_EQ(plainFiles.count(name), 1u) << name;
    EXPECT_EQ(FirstDifference(Split(bytes), Split(plainFiles.at(name))), "") << name;
  }

  // The meshes exercise what the fast forms replace: repairs of elevations, computed normals.
  const auto logs = fast.report.Logs();
  const auto resolved = std::count_if(logs.begin(), logs.end(), [](const std::string& s) {
    return s.find("Resolved FinalGoodTri") != std::string::npos;
  });
  const auto resolvedEdge = std::count_if(logs.begin(), logs.end(), [](const std::string& s) {
    return s.find("Resolved GoodEdgeTri") != std::string::npos;
  });
  if (cfg.debug) {
    EXPECT_GT(resolved, 10);
    EXPECT_GT(resolvedEdge, 0);
  }
  if (cfg.debug && cfg.mode != RunMode::Ac3d) {
    EXPECT_GT(mesh.TriArrayDebugText.size(), 1000u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RandomMeshes, ReferenceEquivalence,
    ::testing::Values(
        Config{11, 1, 1, LatitudeSpacing::Linear, XPlaneVersion::V9, true, RunMode::XPlane, false},
        Config{12, 2, 2, LatitudeSpacing::Linear, XPlaneVersion::V11, true, RunMode::XPlane, true},
        Config{13, 3, 2, LatitudeSpacing::Mercator, XPlaneVersion::V11, true, RunMode::Batch,
               false},
        Config{14, 5, 3, LatitudeSpacing::Linear, XPlaneVersion::V9, false, RunMode::XPlane, true},
        Config{15, 5, 3, LatitudeSpacing::Mercator, XPlaneVersion::V9, true, RunMode::XPlane,
               false},
        Config{16, 4, 1, LatitudeSpacing::Linear, XPlaneVersion::V11, false, RunMode::Ac3d, false},
        Config{17, 2, 3, LatitudeSpacing::Mercator, XPlaneVersion::V11, true, RunMode::Ac3d, true},
        Config{18, 4, 3, LatitudeSpacing::Linear, XPlaneVersion::V11, true, RunMode::XPlane,
               true}));

// The area-edge stage alone on grids of many columns or rows, where the split points along the
// area's sides are found by bisection: the same records, debug file and reporter calls as the
// reference's scan over every boundary. Snapped vertices put crossings on image boundaries.
struct ManyImages {
  int columns;
  int rows;
  LatitudeSpacing spacing;
  bool dyadic;
};

std::ostream& operator<<(std::ostream& os, const ManyImages& m) {
  return os << m.columns << "x" << m.rows << ", "
            << (m.spacing == LatitudeSpacing::Linear ? "linear" : "Mercator")
            << (m.dyadic ? ", dyadic" : "");
}

class AreaEdgeOnManyImages : public ::testing::TestWithParam<ManyImages> {};

TEST_P(AreaEdgeOnManyImages, GivesTheReferenceScansRecords) {
  const ManyImages& cfg = GetParam();
  const Rect area =
      cfg.dyadic ? Rect{-88.625, -88.375, 33.5, 33.6875} : Rect{-88.61, -88.39, 33.61, 33.77};
  const ImageGrid grid = ComputeImageGrid(CoordinatesBasis::EntireArea, cfg.spacing, area.west,
                                          area.east, area.south, area.north, cfg.columns, cfg.rows);
  testing::RandomMeshOptions options;
  options.seed = static_cast<std::uint64_t>(cfg.columns) * 7 + cfg.rows;
  options.cellsX = 24;
  options.cellsY = 20;
  // Every 7th boundary, so that vertices on the sides land on split points now and then.
  for (int c = 0; c <= cfg.columns; c += 7) options.snapX.push_back(ImageBounds(grid, c, 0).west);
  for (int r = 0; r <= cfg.rows; r += 7) options.snapY.push_back(ImageBounds(grid, 0, r).south);
  options.snapX.push_back(area.west);
  options.snapX.push_back(area.east);
  options.snapY.push_back(area.south);
  options.snapY.push_back(area.north);
  const std::string text = testing::RandomMeshText(area, options);

  RunFlags flags;
  flags.mode = RunMode::XPlane;
  flags.DebugOutputMode = true;
  StageRun fast(grid, XPlaneVersion::V11, flags);
  StageRun plain(grid, XPlaneVersion::V11, flags);
  testing::CaptureAndSort(fast, text);
  testing::CaptureAndSort(plain, text);
  ASSERT_GT(fast.run.mesh.BadEdgeTris.size(), 3u * 40);

  TempDir fastDir;
  TempDir plainDir;
  {
    ScopedWorkingFolder cwd(fastDir.path());
    CorrectAreaEdgeTriangles(fast.run);
  }
  reference::Collections ref = reference::InputsOf(plain.run);
  {
    ScopedWorkingFolder cwd(plainDir.path());
    reference::CorrectAreaEdgeTriangles(plain.run, ref);
  }
  EXPECT_EQ(FirstDifference(fast.report.events, plain.report.events), "");
  std::vector<reference::Row> fastEdge;
  std::vector<reference::Row> plainEdge;
  std::size_t pieces = 0;
  for (const auto& record :
       reference::EdgeRecordRows(fast.run.mesh.GoodEdgeTris, fast.run.DsfTextLines)) {
    fastEdge.insert(fastEdge.end(), record.begin(), record.end());
  }
  for (const auto& record : fast.run.mesh.GoodEdgeTris) pieces += record.size() / 3;
  for (const auto& record : ref.GoodEdgeTris) {
    plainEdge.insert(plainEdge.end(), record.begin(), record.end());
  }
  ASSERT_EQ(fast.run.mesh.GoodEdgeTris.size(), ref.GoodEdgeTris.size());
  EXPECT_EQ(FirstDifference(Lines(fastEdge), Lines(plainEdge)), "");
  const auto fastFiles = Files(fastDir.path());
  const auto plainFiles = Files(plainDir.path());
  ASSERT_EQ(fastFiles.size(), 1u);
  ASSERT_EQ(plainFiles.size(), 1u);
  EXPECT_EQ(fastFiles.begin()->second, plainFiles.begin()->second);
  // The side split really did add many points along the sides.
  EXPECT_GT(pieces, fast.run.mesh.BadEdgeTris.size() / 3 + std::max(cfg.columns, cfg.rows));
}

INSTANTIATE_TEST_SUITE_P(Grids, AreaEdgeOnManyImages,
                         ::testing::Values(ManyImages{400, 1, LatitudeSpacing::Linear, false},
                                           ManyImages{512, 1, LatitudeSpacing::Linear, true},
                                           ManyImages{1, 300, LatitudeSpacing::Mercator, false},
                                           ManyImages{120, 90, LatitudeSpacing::Mercator, true},
                                           ManyImages{333, 7, LatitudeSpacing::Linear, false}));

}  // namespace
}  // namespace veltrana
