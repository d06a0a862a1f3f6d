#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "output/new_patches.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

using testing::CrLfLines;
using testing::Listing;
using testing::RunFixture;
using testing::TempDir;

VertexRecord Vertex(double x, double y) {
  VertexRecord v;
  const double values[VertexFieldCount] = {x, y, 5, 0, 0, 0.5, 0.25};
  for (int f = 0; f < VertexFieldCount; ++f) v.SetComputed(f, values[f]);
  return v;
}

// 2 × 2 images: one triangle in images 0 and 2, none in image 1, 90 in image 3.
void FourImages(RunFixture& f) {
  f.run.grid.LonImages = 2;
  f.run.grid.LatImages = 2;
  f.run.mesh.TerrainDefCount = 3;  // the source's definitions and the water's
  auto& groups = f.run.mesh.FinalGoodTris;
  groups = {{Vertex(0, 0), Vertex(1, 0), Vertex(0, 1)},
            {},
            {Vertex(0, 0), Vertex(2, 0), Vertex(0, 2)},
            {}};
  for (int i = 0; i < 90; ++i) {
    const double x = 0.01 * i;
    groups[3].insert(groups[3].end(), {Vertex(x, 0), Vertex(x + 0.01, 0), Vertex(x, 1)});
  }
}

// However many workers format them, the patches come in image order, each pointing at its image's
// definition after the source's (image 1, without triangles, is not defined, so images 2 and 3
// take its place) and cut into primitives of 252 vertices, with their triangles' areas in
// the same order; no side file stays behind.
TEST(NewPatches, ComeInImageOrderForAnyNumberOfWorkers) {
  std::string one;
  std::vector<double> oneAreas;
  for (int workers : {1, 2, 5}) {
    TempDir dir;
    RunFlags flags;
    flags.Workers = workers;
    RunFixture f({0, 2, 0, 2}, {}, flags);
    FourImages(f);
    std::string bytes;
    std::vector<double> areas;
    NewPatches patches(f.run, dir.str() + "/t.patches");
    patches.WriteTo(
        [&](std::string_view b) { bytes += b; },
        [&](const std::vector<double>& a) { areas.insert(areas.end(), a.begin(), a.end()); });
    EXPECT_TRUE(Listing(dir.path()).empty()) << workers << " workers";
    if (workers > 1) {
      EXPECT_TRUE(bytes == one) << workers << " workers";
      EXPECT_EQ(areas, oneAreas) << workers << " workers";
      continue;
    }
    one = bytes;
    oneAreas = areas;
    const auto lines = CrLfLines(bytes);
    ASSERT_EQ(lines.size(), 7u + 7u + 276u);
    EXPECT_EQ(lines[0], "BEGIN_PATCH 2 0.0 -1.0 1 7");
    EXPECT_EQ(lines[1], "BEGIN_PRIMITIVE 0");
    EXPECT_EQ(lines[2],
              "PATCH_VERTEX 0.000000000 0.000000000 5.000000000 0.000000000 0.000000000 "
              "0.500000000 0.250000000");
    EXPECT_EQ(lines[7], "BEGIN_PATCH 3 0.0 -1.0 1 7");
    EXPECT_EQ(lines[14], "BEGIN_PATCH 4 0.0 -1.0 1 7");
    EXPECT_EQ(lines[14 + 2 + 252], "END_PRIMITIVE");
    EXPECT_EQ(lines[14 + 2 + 252 + 1], "BEGIN_PRIMITIVE 0");
    EXPECT_EQ(lines.back(), "END_PATCH");
    ASSERT_EQ(areas.size(), 92u);
    EXPECT_EQ(areas[0], 0.5);
    EXPECT_EQ(areas[1], 2.0);
    EXPECT_DOUBLE_EQ(areas[2], 0.005);
  }
}

TEST(NewPatches, SideFilesGoAlsoWhenThePatchesAreNeverWritten) {
  TempDir dir;
  RunFlags flags;
  flags.Workers = 3;
  RunFixture f({0, 2, 0, 2}, {}, flags);
  FourImages(f);
  { NewPatches patches(f.run, dir.str() + "/t.patches"); }
  EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST(NewPatchDefinitions, AreTheImagesWithTriangles) {
  RunFixture f({0, 2, 0, 2});
  FourImages(f);
  EXPECT_EQ(NewPatchDefinitions(f.run).Images(), (std::vector<std::size_t>{0, 2, 3}));
  // Rows beyond the grid's images are no image's.
  f.run.grid.LatImages = 1;
  EXPECT_EQ(NewPatchDefinitions(f.run).Images(), (std::vector<std::size_t>{0}));
  f.run.mesh.FinalGoodTris.clear();
  EXPECT_EQ(NewPatchDefinitions(f.run).Count(), 0u);
}

}  // namespace
}  // namespace veltrana
