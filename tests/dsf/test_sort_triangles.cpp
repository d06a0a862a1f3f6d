/*
 * Captures generated triangles and checks where SortTriangles puts them. Capture has to come
 * first, since an empty mesh makes the sort do nothing. Triangles go to BadTris, or to GoodTris
 * when the grid has no images, and debug mode adds files and the water edge list.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

using testing::ReadFile;
using testing::RunFixture;
using testing::ScopedWorkingFolder;
using testing::TempDir;

// A text with `count` triangles inside the area 0..10, elevations as given per vertex.
std::string Triangles(int count, const char* z1 = "5", const char* z2 = "5", const char* z3 = "5") {
  // Terrain 1 keeps the patch from being skipped as water. Each pass repeats the same three
  // positions on new lines, so triangles differ only in their source lines.
  std::string text = "BEGIN_PATCH 1 0 -1 1 5\nBEGIN_PRIMITIVE 0\n";
  for (int i = 0; i < count; ++i) {
    text += std::string("PATCH_VERTEX 1 1 ") + z1 + " 0.5 0.25\n";
    text += std::string("PATCH_VERTEX 2 1 ") + z2 + " 0 0\n";
    text += std::string("PATCH_VERTEX 1 2 ") + z3 + " 0 0\n";
  }
  return text + "END_PRIMITIVE\nEND_PATCH\n";
}

TEST(SortTriangles, NothingCapturedMeansNoMessageAndNoFile) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  RunFlags flags;
  flags.DebugOutputMode = true;
  RunFixture f({0, 10, 0, 10}, {}, flags);
  SortTriangles(f.run);
  EXPECT_TRUE(f.report.lines.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SortTriangles, EveryTriangleGoesToBadTrisInCaptureOrder) {
  RunFixture f;
  f.Capture(Triangles(2));
  SortTriangles(f.run);
  EXPECT_EQ(f.report.Texts(), (std::vector<std::string>{"Sorting triangles within DSF 1"}));
  // BadTris holds vertices, so two triangles give six entries.
  ASSERT_EQ(f.run.mesh.BadTris.size(), 6u);
  EXPECT_TRUE(f.run.mesh.GoodTris.empty());
  const DsfText& L = f.run.DsfTextLines;
  // Fields 0 to 6 are seven, joined by single spaces. The last two are still empty, which leaves
  // the two spaces at the end.
  EXPECT_EQ(JoinFields(f.run.mesh.BadTris[0], 0, 6, L), "1.000000000 1.000000000 5 0.5 0.25  ");
  EXPECT_EQ(f.run.mesh.BadTris[4].SourceLine(), f.run.mesh.PlanePoints[4].SourceLine());
}

TEST(SortTriangles, AnXPlaneRunHandsTheCapturedTrianglesOverUnchanged) {
  RunFixture copied;
  copied.Capture(Triangles(3, "5", "-32768", "7"));
  SortTriangles(copied.run);
  RunFlags flags;
  flags.mode = RunMode::XPlane;
  RunFixture handed({0, 10, 0, 10}, {}, flags);
  handed.Capture(Triangles(3, "5", "-32768", "7"));
  SortTriangles(handed.run);
  ASSERT_EQ(handed.run.mesh.BadTris.size(), copied.run.mesh.BadTris.size());
  for (std::size_t k = 0; k < copied.run.mesh.BadTris.size(); ++k) {
    // Each record is read with the text of its own run, because that is where its verbatim words
    // are.
    EXPECT_EQ(JoinFields(handed.run.mesh.BadTris[k], 0, 6, handed.run.DsfTextLines),
              JoinFields(copied.run.mesh.BadTris[k], 0, 6, copied.run.DsfTextLines));
  }
}

// Points advance by three per triangle. With s = 10 the expected 100 steps match point positions
// divisible by both 3 and 10, one in every 30 of 3000. Ten triangles have 30 points, and 30 / 300
// rounds to 0, yet each triangle must still give a step.
TEST(SortTriangles, ProgressStepsEverySthTriangle) {
  struct Case {
    int triangles;
    int steps;
  };
  // s = points / 300 rounded: 900 points give 3 (every triangle), 3000 points give 10.
  for (const Case c : {Case{300, 300}, Case{1000, 100}, Case{10, 10}}) {
    RunFixture f;
    f.Capture(Triangles(c.triangles));
    SortTriangles(f.run);
    EXPECT_EQ(f.report.steps, c.steps) << c.triangles;
  }
}

TEST(SortTriangles, WaterEdgeTrianglesOnlyInDebugModeForVersion10And11) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  struct Case {
    XPlaneVersion version;
    bool debug;
    const char* z3;
    bool expectFile;
  };
  // Two vertices at -32768 and one at another elevation make a water edge triangle; three at
  // -32768 do not.
  const std::vector<Case> cases = {
      {XPlaneVersion::V11, true, "12", true},      {XPlaneVersion::V10, true, "12", true},
      {XPlaneVersion::V9, true, "12", false},      {XPlaneVersion::V11, false, "12", false},
      {XPlaneVersion::V11, true, "-32768", false},
  };
  for (const Case& c : cases) {
    // The cases share one folder, so a file left by the case before would pass for this one's.
    std::filesystem::remove("dbg_wateredgetris1.txt");
    SceneryJob job;
    job.Version = c.version;
    RunFlags flags;
    flags.DebugOutputMode = c.debug;
    RunFixture f({0, 10, 0, 10}, job, flags);
    f.Capture(Triangles(1, "-32768", "-32768", c.z3));
    SortTriangles(f.run);
    EXPECT_EQ(std::filesystem::exists("dbg_wateredgetris1.txt"), c.expectFile);
    // This list counts whole triangles, unlike BadTris with its three entries for each.
    EXPECT_EQ(f.run.mesh.WaterEdgeTris.size(), c.expectFile ? 1u : 0u);
    if (c.expectFile) {
      EXPECT_EQ(ReadFile("dbg_wateredgetris1.txt"),
                "1.000000000 1.000000000 -32768 \r\n2.000000000 1.000000000 -32768 \r\n"
                "1.000000000 2.000000000 12 \r\n");
    }
  }
  EXPECT_FALSE(std::filesystem::exists("dbg_goodtris1.txt"));
}

TEST(SortTriangles, WithoutImagesTrianglesGoToGoodTrisAndItsDebugFile) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  RunFlags flags;
  flags.DebugOutputMode = true;
  RunFixture f({0, 10, 0, 10}, {}, flags);
  // Zero images is what sends the triangles to GoodTris; it must be set before the sort.
  f.run.grid.LonImages = 0;
  f.Capture(Triangles(1));
  SortTriangles(f.run);
  EXPECT_TRUE(f.run.mesh.BadTris.empty());
  // Here a space follows each of the seven fields, so the two empty ones leave three spaces at the
  // line end.
  EXPECT_EQ(ReadFile("dbg_goodtris1.txt"),
            "1.000000000 1.000000000 5 0.5 0.25   \r\n2.000000000 1.000000000 5 0 0   \r\n"
            "1.000000000 2.000000000 5 0 0   \r\n");
}

}  // namespace
}  // namespace veltrana
