/*
 * Exercises the two steps that finish the mesh: CreateFinalTriangles gathers triangles into one
 * list per image, and ResolveElevations then gives vertices at one position a common elevation.
 * Tests fill the mesh lists of a RunFixture by hand, call one step or both in that order, and
 * compare what is left in the lists with what the run reported. Distinct elevations double as
 * vertex labels, so a list of elevation texts shows which vertices arrived and in what order. Log
 * lines, progress resets and step counts are read from the fixture's report.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mesh/final_triangles.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

using testing::ReadFile;
using testing::RunFixture;
using testing::ScopedWorkingFolder;
using testing::TempDir;

// Fields set through SetComputed print with nine decimals, so an elevation of 1 reads back as
// "1.000000000". The array is sized by VertexFieldCount: a larger count would zero-fill the extra
// fields, a smaller one would not compile.
VertexRecord Point(double x, double y, double z) {
  VertexRecord v;
  const double values[VertexFieldCount] = {x, y, z, 0.5, 0.25, 0, 0};
  for (int f = 0; f < VertexFieldCount; ++f) v.SetComputed(f, values[f]);
  return v;
}

// An elevation written in the source's own spelling (a parsed word, not computed text).
VertexRecord Spelled(double x, double y, const char* elevation, DsfText& text) {
  VertexRecord v = Point(x, y, 0);
  // The line index is taken before the text is rebuilt: the current size is the index the line
  // appended below will get.
  v.SetSourceWord(kElevation, static_cast<std::uint32_t>(text.size()), ParseNumber(elevation));
  std::string all;
  for (std::size_t i = 0; i < text.size(); ++i) all += std::string(text.Line(i)) + "\n";
  // Earlier lines are copied in their old order, so words set by previous calls still point at the
  // right line.
  text = DsfText(all + "PATCH_VERTEX " + FormatNumber(x, 1, 9) + " " + FormatNumber(y, 1, 9) + " " +
                 elevation + " 0 0\n");
  return v;
}

// The area is fixed at 0 to 2 on both axes. Two columns therefore meet at x = 1, which the tests
// use to place vertices inside an image or on its edge.
void Grid(RunFixture& f, int columns, int rows) {
  f.run.grid = ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, 0, 2, 0, 2,
                                columns, rows);
}

// Compares spelling and not just value: "20" and "20.000000000" are different results here, which
// the ResolveElevations tests depend on.
std::vector<std::string> Elevations(const Run& run, const VertexList& rows) {
  std::vector<std::string> texts;
  for (const VertexRecord& v : rows) texts.push_back(v.Text(kElevation, run.DsfTextLines));
  return texts;
}

TEST(CreateFinalTriangles, ImageGroupsFollowNewGoodTrisAndKeepEmptyImages) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  RunFlags flags;
  flags.DebugOutputMode = true;
  RunFixture f({0, 2, 0, 2}, {}, flags);
  Grid(f, 2, 2);
  const VertexList a = {Point(0.2, 0.2, 1), Point(0.4, 0.9, 2), Point(0.8, 0.3, 3)};
  const VertexList b = {Point(1.2, 1.2, 4), Point(1.4, 1.9, 5), Point(1.8, 1.3, 6)};
  // Groups run along a row of images before moving to the next row, so b, in the upper right
  // quarter, belongs at index 3.
  f.run.mesh.NewGoodTris = {a, {}, {}, b};
  CreateFinalTriangles(f.run);
  ASSERT_EQ(f.run.mesh.FinalGoodTris.size(), 4u);
  EXPECT_EQ(Elevations(f.run, f.run.mesh.FinalGoodTris[0]), Elevations(f.run, a));
  EXPECT_TRUE(f.run.mesh.FinalGoodTris[1].empty());
  EXPECT_EQ(Elevations(f.run, f.run.mesh.FinalGoodTris[3]), Elevations(f.run, b));
  EXPECT_EQ(f.report.Texts(), std::vector<std::string>{"Creating final triangles for DSF 1"});
  EXPECT_EQ(f.report.resets, (std::vector<std::vector<int>>{{0, 4, 1}}));
  EXPECT_EQ(f.report.steps, 4);
  // Three headers in a row, with no vertices between them, show that empty images are written too
  // and that b follows the header of image 2 2.
  const std::string file = ReadFile(dir.path() / "dbg_finalgoodtris1.txt");
  EXPECT_NE(file.find("Image 2 1     \r\nImage 1 2     \r\nImage 2 2     \r\n1.200000000"),
            std::string::npos);
}

TEST(CreateFinalTriangles, GoodTrisGoWholeToTheImageHoldingThemStrictly) {
  RunFixture f({0, 2, 0, 2});
  Grid(f, 2, 1);
  // The first triangle lies wholly between x = 1 and x = 2 and goes to index 1. The second has one
  // vertex at exactly x = 1 and is left out as a whole, not clipped.
  f.run.mesh.GoodTris = {Point(1.2, 0.2, 1), Point(1.4, 0.9, 2), Point(1.8, 0.3, 3),
                         // a vertex on the edge x = 1: no image holds it strictly
                         Point(1.0, 0.2, 4), Point(1.4, 0.9, 5), Point(1.8, 0.3, 6)};
  const VertexList piece = {Point(1.1, 1.1, 7), Point(1.2, 1.9, 8), Point(1.9, 1.1, 9)};
  f.run.mesh.NewGoodTris = {{}, piece};
  CreateFinalTriangles(f.run);
  ASSERT_EQ(f.run.mesh.FinalGoodTris.size(), 2u);
  EXPECT_TRUE(f.run.mesh.FinalGoodTris[0].empty());
  // Elevations 1 to 3 before 7 to 9: whole triangles from GoodTris precede the image's own pieces
  // from NewGoodTris.
  EXPECT_EQ(Elevations(f.run, f.run.mesh.FinalGoodTris[1]),
            (std::vector<std::string>{"1.000000000", "2.000000000", "3.000000000", "7.000000000",
                                      "8.000000000", "9.000000000"}));
}

TEST(CreateFinalTriangles, WithNothingToPlaceDoesNothing) {
  TempDir dir;
  ScopedWorkingFolder cwd(dir.path());
  RunFlags flags;
  // Debug output is on so that the empty folder checked below proves something: even then no file
  // may appear.
  flags.DebugOutputMode = true;
  RunFixture f({0, 2, 0, 2}, {}, flags);
  CreateFinalTriangles(f.run);
  EXPECT_TRUE(f.report.lines.empty());
  EXPECT_TRUE(f.run.mesh.FinalGoodTris.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ResolveElevations, LaterCopiesTakeTheFirstCopysElevationText) {
  RunFlags flags;
  flags.DebugOutputMode = true;
  RunFixture f({0, 2, 0, 2}, {}, flags);
  Grid(f, 2, 1);
  DsfText& L = f.run.DsfTextLines;
  MeshRecords& mesh = f.run.mesh;
  // The first copy met decides. Position (1, 1) is first seen with 12, so the later 13 becomes 12,
  // while "12.0" is already equal and stays as spelled.
  mesh.FinalGoodTris = {{Point(1, 1, 12), Point(0.5, 0.5, 20), Point(0.2, 0.2, 30)},
                        {Point(1, 1, 13), Spelled(0.5, 0.5, "20", L), Point(1.5, 1.5, 40),  //
                         Spelled(1, 1, "12.0", L), Point(1.2, 1.2, 50), Point(1.5, 1.5, 41)}};
  // Position (9, 9) has 1 here and 2 in the next record. FinalGoodTris has no vertex there, so the
  // two stay different.
  mesh.GoodEdgeTris = {{Point(1, 1, 14), Point(1.5, 1.5, 40), Point(9, 9, 1)},
                       {Point(0.2, 0.2, 31), Point(9, 9, 2), Point(8, 8, 3)}};
  ResolveElevations(f.run);

  // Messages are grouped by position in order of first appearance in FinalGoodTris; within a
  // position, final triangles come before edge triangles.
  EXPECT_EQ(f.report.Texts(),
            (std::vector<std::string>{"Resolving Elevations",
                                      "DEBUG:   Resolved FinalGoodTri ==> 1.000000000 1.000000000 "
                                      "==> 12.000000000 <== 13.000000000",
                                      "DEBUG:   Resolved GoodEdgeTri ==> 1.000000000 1.000000000 "
                                      "==> 12.000000000 <== 14.000000000",
                                      "DEBUG:   Resolved GoodEdgeTri ==> 0.200000000 0.200000000 "
                                      "==> 30.000000000 <== 31.000000000",
                                      "DEBUG:   Resolved FinalGoodTri ==> 1.500000000 1.500000000 "
                                      "==> 40.000000000 <== 41.000000000"}));
  // Equal numbers spelled differently ("20", "12.0") keep their own text; positions found only
  // in GoodEdgeTris keep theirs.
  EXPECT_EQ(Elevations(f.run, mesh.FinalGoodTris[1]),
            (std::vector<std::string>{"12.000000000", "20", "40.000000000", "12.0", "50.000000000",
                                      "40.000000000"}));
  EXPECT_EQ(Elevations(f.run, mesh.GoodEdgeTris[0]),
            (std::vector<std::string>{"12.000000000", "40.000000000", "1.000000000"}));
  EXPECT_EQ(Elevations(f.run, mesh.GoodEdgeTris[1]),
            (std::vector<std::string>{"30.000000000", "2.000000000", "3.000000000"}));
}

TEST(ResolveElevations, WithoutDebugOutputChangesQuietly) {
  RunFixture f({0, 2, 0, 2});
  Grid(f, 1, 1);
  f.run.mesh.FinalGoodTris = {{Point(1, 1, 12), Point(0.5, 0.5, 20), Point(1, 1, 13)}};
  ResolveElevations(f.run);
  EXPECT_EQ(f.report.Texts(), std::vector<std::string>{"Resolving Elevations"});
  EXPECT_EQ(f.run.mesh.FinalGoodTris[0][2].Text(kElevation, f.run.DsfTextLines), "12.000000000");
}

TEST(ResolveElevations, EmptyListOnlyLogs) {
  RunFixture f({0, 2, 0, 2});
  ResolveElevations(f.run);
  EXPECT_EQ(f.report.Texts(), std::vector<std::string>{"Resolving Elevations"});
  EXPECT_TRUE(f.report.resets.empty());
}

// An entry is a vertex or an image header, so N = images x (rowsPerImage + 1). With 2 x 75 = 150
// entries, 1.5 rounds to 2 and 75 entries step; with 2 x 125 = 250, 2.5 also rounds to 2 and 125
// step. For 50 entries the quotient 0.5 rounds to 0, and the expected count is one step per entry.
TEST(ResolveElevations, ProgressStepsAtEverySthEntryHeadersIncluded) {
  struct Case {
    int images;
    int rowsPerImage;
    int steps;  // entries a = 0 .. N-1 with a mod s = 0, s = N / 100 rounded half to even
  };
  for (const Case c : {Case{1, 49, 50}, Case{2, 74, 75}, Case{1, 299, 100}, Case{2, 124, 125}}) {
    RunFixture f({0, 2, 0, 2});
    Grid(f, c.images, 1);
    f.run.mesh.FinalGoodTris.assign(c.images, {});
    for (auto& group : f.run.mesh.FinalGoodTris) {
      for (int i = 0; i < c.rowsPerImage; ++i) group.push_back(Point(0.001 * i, 0.5, 1));
    }
    ResolveElevations(f.run);
    EXPECT_EQ(f.report.resets, (std::vector<std::vector<int>>{{0, 99, 1}}));
    EXPECT_EQ(f.report.steps, c.steps) << c.images << " x " << c.rowsPerImage;
  }
}

// Without debug lines the positions are shared out among the run's workers: 1, 3 and 8 of them
// must leave the same final triangles and elevations and report the same calls.
TEST(ResolveElevations, SameResultFor1_3And8Workers) {
  // Holds the result of the single-worker run, so 1 must stay first in the list of worker counts.
  std::string one;
  for (int workers : {1, 3, 8}) {
    RunFlags flags;
    flags.mode = RunMode::XPlane;
    flags.Workers = workers;
    RunFixture f({0, 2, 0, 2}, {}, flags);
    Grid(f, 3, 3);
    // Points on a lattice, so that positions come again, with elevations that differ.
    std::uint64_t state = 12345;
    // Unsigned arithmetic wraps by definition, and the state restarts from the same seed for each
    // worker count, so all runs get the same mesh. The high bits are used because the low bits of
    // such a generator repeat quickly.
    const auto next = [&state](std::uint64_t n) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>((state >> 33) % n);
    };
    // 41 x 41 gives 1681 possible positions for the 8100 vertices of NewGoodTris alone, so repeats
    // are certain.
    const auto point = [&] { return Point(0.05 * next(41), 0.05 * next(41), next(5)); };
    MeshRecords& mesh = f.run.mesh;
    mesh.NewGoodTris.assign(9, {});
    for (VertexList& group : mesh.NewGoodTris) {
      for (int i = 0; i < 3 * 300; ++i) group.push_back(point());
    }
    for (int i = 0; i < 3 * 200; ++i) mesh.GoodTris.push_back(point());
    mesh.GoodEdgeTris.assign(100, {});
    for (VertexList& record : mesh.GoodEdgeTris) {
      for (int i = 0; i < 3; ++i) record.push_back(point());
    }
    CreateFinalTriangles(f.run);
    ResolveElevations(f.run);
    std::string result;
    for (const auto* lists : {&mesh.FinalGoodTris, &mesh.GoodEdgeTris}) {
      for (const VertexList& rows : *lists) {
        for (const VertexRecord& v : rows) {
          result += JoinFields(v, kLon, kT, f.run.DsfTextLines) + "\n";
        }
        result += "--\n";
      }
    }
    // Adding the transcript makes a change in the order or number of report calls fail the test,
    // even when the mesh agrees.
    result += f.report.Transcript();
    if (workers == 1) {
      one = result;
      EXPECT_GT(f.report.steps, 100);
    } else {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing two very long strings.
      EXPECT_TRUE(result == one) << workers << " workers";
    }
  }
}

}  // namespace
}  // namespace veltrana
