#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/new_dsf_copy.h"
#include "output/new_patches.h"
#include "platform/text_file_writer.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

using testing::ReadFile;
using testing::RunFixture;
using testing::TempDir;

VertexRecord Vertex(double x, double y) {
  VertexRecord v;
  const double values[VertexFieldCount] = {x, y, 5, 0, 0, 0, 0};
  for (int f = 0; f < VertexFieldCount; ++f) v.SetComputed(f, values[f]);
  return v;
}

// With a second worker the part of the text after a patch header near the middle is copied into
// memory at the same time; the text, the areas and the progress must be those of one pass, the
// worker's hundredths told after the first part's.
TEST(CopySourceText, TwoPartsWriteAndReportWhatOnePassDoes) {
  const std::string text = testing::SyntheticTileText(12);
  std::string oneText;
  NewDsfTextCopy one;
  std::vector<std::vector<int>> oneResets;
  for (int workers : {1, 2}) {
    TempDir dir;
    RunFlags flags;
    flags.Workers = workers;
    RunFixture f({0.25, 0.75, 0.3, 0.7}, {}, flags);
    f.run.ImageDefLines = {"TERRAIN_DEF i1"};
    f.Capture(text);
    MeshRecords& mesh = f.run.mesh;
    mesh.FinalGoodTris = {{Vertex(0.3, 0.4), Vertex(0.4, 0.4), Vertex(0.3, 0.5)}};
    // Each area-edge triangle stands in for its own outside pieces.
    for (std::size_t k = 0; k + 2 < mesh.BadEdgeTris.size(); k += 3) {
      mesh.GoodEdgeTris.emplace_back(mesh.BadEdgeTris.begin() + k,
                                     mesh.BadEdgeTris.begin() + k + 3);
    }
    ASSERT_GT(mesh.GoodEdgeTris.size(), 10u);
    const std::string path = dir.str() + "/new.txt";
    NewDsfTextCopy copy;
    {
      TextFileWriter out(path);
      NewPatches patches(f.run, path + ".patches");
      copy = CopySourceText(f.run, out, patches, 1, FindNewTerrainNearCuts(f.run).vertices);
      out.Commit();
    }
    EXPECT_EQ(copy.inTwoParts, workers == 2);
    if (workers == 1) {
      oneText = ReadFile(path);
      one = copy;
      oneResets = f.report.resets;
      EXPECT_GT(oneResets.size(), 30u);
      EXPECT_NE(oneText.find("PATCH_VERTEX 0.300000000 0.400000000"), std::string::npos);
    } else {
      EXPECT_TRUE(ReadFile(path) == oneText);
      EXPECT_EQ(copy.sourceArea, one.sourceArea);
      EXPECT_EQ(copy.newArea, one.newArea);
      EXPECT_EQ(f.report.resets, oneResets);
    }
  }
}

}  // namespace
}  // namespace veltrana
