/*
 * Runs the terrain walk over small DSF texts and compares what it leaves in the run's mesh and
 * what it reports. Captured folds the flat vertex list and its index into Tri values that name
 * each triangle by its source lines, so an expectation reads directly against a text. The text has
 * to be in DsfTextLines before the walk and stay there afterwards, because records look up their
 * words in it. The tests on shared walks take a walk with one part or one worker as the reference,
 * and ClassOf tells a triangle's class from the mesh lists it reaches.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dsf/capture.h"
#include "support/run_fixture.h"
#include "synthetic_tile.h"

namespace veltrana {
namespace {

using testing::ReadFile;
using testing::RunFixture;
using testing::ScopedWorkingFolder;
using testing::TempDir;

// Vertices are named by zero-based text line in captured order, so the defaulted equality also
// catches a wrong winding. The anchor is the triangle's PointIndex entry.
struct Tri {
  std::array<std::uint32_t, 3> lines;
  std::uint32_t anchor;
  bool operator==(const Tri&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup, so a failed comparison prints
// triangles such as (6,7,8 @6) instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Tri& t) {
  return os << "(" << t.lines[0] << "," << t.lines[1] << "," << t.lines[2] << " @" << t.anchor
            << ")";
}

// Triangle k is made of points 3k to 3k+2 and entry k of PointIndex. PlanePoints must therefore
// hold a multiple of three records. The index is read with at(), so a missing anchor throws
// instead of yielding a stray value.
std::vector<Tri> Captured(const Run& run) {
  std::vector<Tri> tris;
  const auto& points = run.mesh.PlanePoints;
  for (std::size_t k = 0; k * 3 < points.size(); ++k) {
    tris.push_back({{points[3 * k].SourceLine(), points[3 * k + 1].SourceLine(),
                     points[3 * k + 2].SourceLine()},
                    run.mesh.PointIndex.at(k)});
  }
  return tris;
}

std::string Fixture(const std::string& name) {
  return ReadFile(std::filesystem::path(VELTRANA_SOURCE_DIR) / "tests/data/dsf" / name);
}

// The text is stored in the run first, since the walk reads it there and the captured records need
// the same text later to give their words back.
void Walk(RunFixture& f, const std::string& text) {
  f.run.DsfTextLines = DsfText(text);
  WalkDsfTerrain(f.run);
}

TEST(WalkDsfTerrain, TrianglesPrimitiveAndTerrainDefinitions) {
  RunFixture f;
  Walk(f, Fixture("triangles2_terrain_defs3.txt"));
  EXPECT_EQ(Captured(f.run), (std::vector<Tri>{{{10, 11, 12}, 10}, {{13, 14, 15}, 13}}));
  // A text without definitions leaves this count at 1, as the empty text test shows, so 4 is three
  // above the start.
  EXPECT_EQ(f.run.mesh.TerrainDefCount, 4);
  EXPECT_EQ(f.run.mesh.TerrainDefInsertLine, 8);
  EXPECT_EQ(f.report.lines.front().text, "Finding triangles within DSF 1");
  EXPECT_TRUE(f.report.lines.front().toStatus);
  EXPECT_EQ(f.report.resets.front(), (std::vector<int>{0, 99, 1}));
}

// In plain line order the second triangle would be (7,8,9), which winds the opposite way to
// (6,7,8). Exchanging its last two vertices to (7,9,8) keeps one winding along the strip. Both
// triangles of a step carry the line of the step's first vertex, so the five-vertex strip has
// anchor 12 twice and then 14.
TEST(WalkDsfTerrain, StripsSwapEverySecondTriangleAndShareTheStepAnchor) {
  SceneryJob job;
  job.CoverWater = true;  // the fixture's patch is terrain 0
  RunFixture f({0, 10, 0, 10}, job);
  Walk(f, Fixture("strip4_strip5_terrain0.txt"));
  // Strip A..D on lines 6..9: (A,B,C), (B,D,C); strip A..E on lines 12..16 adds (C,D,E) at C.
  EXPECT_EQ(Captured(f.run), (std::vector<Tri>{{{6, 7, 8}, 6},
                                               {{7, 9, 8}, 6},
                                               {{12, 13, 14}, 12},
                                               {{13, 15, 14}, 12},
                                               {{14, 15, 16}, 14}}));
}

// Uses the same text as the strip test but leaves CoverWater at its default. Skipping the patch
// must not disturb the count and insert line of the terrain definitions.
TEST(WalkDsfTerrain, WaterPatchIsSkippedWithoutCoverWater) {
  RunFixture f;
  Walk(f, Fixture("strip4_strip5_terrain0.txt"));
  EXPECT_TRUE(f.run.mesh.PlanePoints.empty());
  EXPECT_EQ(f.run.mesh.TerrainDefCount, 2);
  EXPECT_EQ(f.run.mesh.TerrainDefInsertLine, 4);
}

// Each triangle after the first takes the centre, the previous rim vertex and the next one: 7,8,9
// and then 7,9,10. The winding stays the same without a swap, and the centre's line is the anchor
// throughout.
TEST(WalkDsfTerrain, FanSharesTheCentreAnchor) {
  RunFixture f;
  Walk(f, Fixture("fan4.txt"));
  EXPECT_EQ(Captured(f.run), (std::vector<Tri>{{{7, 8, 9}, 7}, {{7, 9, 10}, 7}}));
}

// CoverWater is off here, which makes the walk skip terrain 0, yet the patch with terrain 00 is
// captured. The water check thus goes by the written word, not by its numeric value.
TEST(WalkDsfTerrain, OverlayPatchIsSkippedButTerrainDoubleZeroIsNotWater) {
  RunFixture f;
  Walk(f, Fixture("overlay_patch_terrain00.txt"));
  EXPECT_EQ(Captured(f.run), (std::vector<Tri>{{{11, 12, 13}, 11}}));
}

TEST(WalkDsfTerrain, TextEndingInsidePrimitiveStopsAtTheEnd) {
  SceneryJob job;
  job.CoverWater = true;
  RunFixture f({0, 10, 0, 10}, job);
  Walk(f, Fixture("truncated_in_primitive.txt"));
  // The second triangle would need a line beyond the text and is not taken.
  EXPECT_EQ(Captured(f.run), (std::vector<Tri>{{{3, 4, 5}, 3}}));
}

TEST(WalkDsfTerrain, UnterminatedSkippedPatchAndStripAndFanStopAtTheEnd) {
  // The first patch has 2 as its fifth word where the others have 1, so it is skipped, and there
  // is no END_PATCH to end the skip. The strip and the fan hold two vertices, one short of a
  // triangle. None of the texts ends in a line break, so the walk has to stop on the line count
  // alone.
  const std::vector<std::string> texts = {
      "BEGIN_PATCH 1 0 -1 2 5\nBEGIN_PRIMITIVE 0\nPATCH_VERTEX 1 1 1 0 0",
      "BEGIN_PATCH 1 0 -1 1 5\nBEGIN_PRIMITIVE 1\nPATCH_VERTEX 1 1 1 0 0\nPATCH_VERTEX 2 1 1 0 0",
      "BEGIN_PATCH 1 0 -1 1 5\nBEGIN_PRIMITIVE 2\nPATCH_VERTEX 1 1 1 0 0\nPATCH_VERTEX 2 1 1 0 0",
  };
  for (const std::string& text : texts) {
    RunFixture f;
    Walk(f, text);
    EXPECT_TRUE(f.run.mesh.PlanePoints.empty()) << text;
  }
}

TEST(WalkDsfTerrain, KeywordsMatchInAnyCaseAnywhereInTheLineWithCrLf) {
  RunFixture f;
  Walk(f, Fixture("crlf_lowercase_keywords.txt"));
  // An ASSERT, because the checks below index PlanePoints up to 2.
  ASSERT_EQ(Captured(f.run), (std::vector<Tri>{{{6, 7, 8}, 6}}));
  // Elevation and normal words are kept verbatim; coordinates get nine decimals.
  const VertexRecord& v = f.run.mesh.PlanePoints[2];
  EXPECT_EQ(JoinFields(v, kLon, kNormalZ, f.run.DsfTextLines),
            "1.000000000 2.000000000 12.5 0.25 -0.5");
  EXPECT_EQ(f.run.mesh.PlanePoints[0].Text(kElevation, f.run.DsfTextLines), "-32768.000000000");
  // The capture gives this field no value, and such a field reads as empty text.
  EXPECT_EQ(v.Text(kS, f.run.DsfTextLines), "");
  EXPECT_DOUBLE_EQ(v.Number(kElevation), 12.5);
}

TEST(WalkDsfTerrain, EmptyTextGivesNoTrianglesAndDefaultInsertLine) {
  RunFixture f;
  Walk(f, "");
  EXPECT_TRUE(f.run.mesh.PlanePoints.empty());
  EXPECT_EQ(f.run.mesh.TerrainDefCount, 1);
  EXPECT_EQ(f.run.mesh.TerrainDefInsertLine, 1);
}

TEST(WalkDsfTerrain, ProgressFollowsTheCursorInHundredths) {
  std::string text;
  // These lines hold none of the walk's keywords, so the progress calls depend on the line count
  // alone.
  for (int i = 0; i < 1000; ++i) text += "PROPERTY x y\n";
  RunFixture f;
  Walk(f, text);
  // s = 999 div 100 = 9: a new position whenever i div 9 grows, 111 in all after the first.
  ASSERT_EQ(f.report.resets.size(), 1u + 111u);
  // Entry 0 is the opening reset at position 0, so the first move of the cursor is entry 1. The
  // last line has i = 999, and 999 div 9 = 111. Rounding s down is what lets the position run past
  // 100.
  EXPECT_EQ(f.report.resets[1], (std::vector<int>{1, 99, 1}));
  EXPECT_EQ(f.report.resets.back(), (std::vector<int>{111, 99, 1}));
}

// The walk shared out among workers must capture exactly what one walk does, also where a part's
// first line is not where the walk before it stops: inside an unterminated skipped patch, or a
// patch header written as a vertex line of a primitive.
TEST(WalkDsfTerrain, WalkingInPartsCapturesWhatOneWalkDoes) {
  const std::string tile = testing::SyntheticTileText(12);
  // Terrain 0 with CoverWater off starts a skip, and without an END_PATCH that skip is still open
  // when the tile appended to it begins.
  const std::string unterminatedWater =
      "BEGIN_PATCH 0 0 -1 1 5\nBEGIN_PRIMITIVE 0\nPATCH_VERTEX 0.1 0.1 1 0 0\n"
      "PATCH_VERTEX 0.2 0.1 1 0 0\nPATCH_VERTEX 0.1 0.2 1 0 0\nEND_PRIMITIVE\n";
  // Long runs of lines that hold BEGIN_PATCH without being patch headers to the walk: the
  // inside of a skipped water patch, and vertex lines of a triangle list.
  std::string waterOverHeaders = "BEGIN_PATCH 0 0 -1 1 5\n";
  std::string headersAsVertices = "BEGIN_PATCH 2 0 -1 1 5\nBEGIN_PRIMITIVE 0\n";
  // Each pass adds six lines to the water text, 18000 in all, and one vertex to the other, 3000
  // vertices or 1000 triangles. The term 3 + k % 2 alternates the latitude between 0.3 and 0.4.
  // These points lie inside the area 0.25..0.75 used below, so a part that took an inner water
  // header for a real one would capture triangles that the single walk skips.
  for (int k = 0; k < 3000; ++k) {
    waterOverHeaders +=
        "BEGIN_PATCH 1 0 -1 1 5\nBEGIN_PRIMITIVE 0\nPATCH_VERTEX 0.4 0.4 1 0 0\n"
        "PATCH_VERTEX 0.5 0.4 1 0 0\nPATCH_VERTEX 0.4 0.5 1 0 0\nEND_PRIMITIVE\n";
    headersAsVertices += "BEGIN_PATCH 0.4 0." + std::to_string(3 + k % 2) + " 1 0 0\n";
  }
  waterOverHeaders += "END_PATCH\n";
  headersAsVertices += "END_PRIMITIVE\nEND_PATCH\n";
  // The TERRAIN_DEF between two tiles comes after a whole tile of lines, so the definition count
  // and insert line must come out right even when different parts see the definitions.
  const std::vector<std::string> texts = {
      tile,
      tile + "TERRAIN_DEF late.ter\n" + tile,
      unterminatedWater + tile + tile,
      tile + waterOverHeaders + tile,
      tile + headersAsVertices + tile,
      headersAsVertices + waterOverHeaders,
  };
  for (std::size_t t = 0; t < texts.size(); ++t) {
    RunFixture one({0.25, 0.75, 0.25, 0.75});
    one.run.DsfTextLines = DsfText(texts[t]);
    WalkDsfTerrainInParts(one.run, 1);
    // With nothing captured, the comparisons below would hold without proving anything.
    ASSERT_FALSE(one.run.mesh.PlanePoints.empty());
    // Each number of parts moves the cuts to other lines, so they fall at different places in the
    // long runs built above.
    for (int parts = 2; parts <= 7; ++parts) {
      RunFixture f({0.25, 0.75, 0.25, 0.75});
      f.run.DsfTextLines = DsfText(texts[t]);
      WalkDsfTerrainInParts(f.run, parts);
      const MeshRecords& a = one.run.mesh;
      const MeshRecords& b = f.run.mesh;
      EXPECT_EQ(Captured(f.run), Captured(one.run)) << "text " << t << ", parts " << parts;
      EXPECT_EQ(b.BadEdgePointIndex, a.BadEdgePointIndex) << "text " << t << ", parts " << parts;
      // The sizes must agree before the loop uses one index for both lists.
      ASSERT_EQ(b.BadEdgeTris.size(), a.BadEdgeTris.size());
      for (std::size_t k = 0; k < a.BadEdgeTris.size(); ++k) {
        EXPECT_EQ(b.BadEdgeTris[k].SourceLine(), a.BadEdgeTris[k].SourceLine());
      }
      EXPECT_EQ(b.TerrainDefCount, a.TerrainDefCount) << "text " << t << ", parts " << parts;
      EXPECT_EQ(b.TerrainDefInsertLine, a.TerrainDefInsertLine);
      // Only the final progress position is compared here; the worker test below compares the
      // whole transcript.
      EXPECT_EQ(f.report.resets.back(), one.report.resets.back());
    }
  }
}

// One triangle against the area 0..10 × 0..10, by its three vertices.
int ClassOf(std::array<std::array<double, 2>, 3> v) {
  RunFixture f;
  std::string text = "BEGIN_PATCH 1 0 -1 1 5\nBEGIN_PRIMITIVE 0\n";
  for (const auto& p : v) {
    // std::to_string writes six decimals, so 5 becomes 5.000000, which loses nothing for the whole
    // numbers used here.
    text += "PATCH_VERTEX " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " 5 0 0\n";
  }
  text += "END_PRIMITIVE\nEND_PATCH\n";
  f.run.DsfTextLines = DsfText(text);
  WalkDsfTerrain(f.run);
  const MeshRecords& mesh = f.run.mesh;
  // PlanePoints has to be looked at first: an empty BadEdgeTris alone could mean either inside or
  // not captured. An edge triangle is in both lists, so a filled BadEdgeTris settles the rest.
  if (mesh.PlanePoints.empty()) return kNotCaptured;
  return mesh.BadEdgeTris.empty() ? kInsideArea : kCrossesAreaEdge;
}

TEST(CaptureTriangle, ClassesAgainstTheArea) {
  struct Case {
    const char* what;
    std::array<std::array<double, 2>, 3> v;
    int expected;
  };
  // Touching the boundary is not crossing it, from either side. Vertices alone can't decide the
  // class, as the enclosing triangle has all three outside and still counts as crossing. In the
  // last case the edge from (12,-2) to (-2,12) lies on x + y = 10 and passes through (10,0) and
  // (0,10), while the corner (0,0) is inside the triangle, so the overlap shows only from that
  // corner.
  const std::vector<Case> cases = {
      {"strictly inside", {{{1, 1}, {2, 1}, {1, 2}}}, kInsideArea},
      {"inside touching the boundary", {{{5, 5}, {0, 5}, {5, 0}}}, kInsideArea},
      {"crossing the east side", {{{9, 5}, {11, 5}, {9, 6}}}, kCrossesAreaEdge},
      {"outside touching a corner", {{{10, 10}, {11, 10}, {10, 11}}}, kNotCaptured},
      {"outside along a side", {{{10, 2}, {10, 4}, {12, 3}}}, kNotCaptured},
      {"far away", {{{20, 20}, {21, 20}, {20, 21}}}, kNotCaptured},
      {"encloses the whole area", {{{-100, -100}, {100, -100}, {0, 100}}}, kCrossesAreaEdge},
      // Its far edge runs through two corners, so no edge properly crosses a side.
      {"encloses one corner, touches two", {{{-2, -2}, {12, -2}, {-2, 12}}}, kCrossesAreaEdge},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassOf(c.v), c.expected) << c.what;
}

TEST(CaptureTriangle, EdgeTrianglesGoToBothListsWithTheirAnchors) {
  RunFixture f;
  f.run.DsfTextLines = DsfText(
      "BEGIN_PATCH 1 0 -1 1 5\nBEGIN_PRIMITIVE 0\n"
      "PATCH_VERTEX 1 1 5 0 0\nPATCH_VERTEX 2 1 5 0 0\nPATCH_VERTEX 1 2 5 0 0\n"
      "PATCH_VERTEX 9 5 5 0 0\nPATCH_VERTEX 11 5 5 0 0\nPATCH_VERTEX 9 6 5 0 0\n"
      "END_PRIMITIVE\nEND_PATCH\n");
  WalkDsfTerrain(f.run);
  EXPECT_EQ(f.run.mesh.PointIndex, (std::vector<std::uint32_t>{2, 5}));
  EXPECT_EQ(f.run.mesh.BadEdgePointIndex, (std::vector<std::uint32_t>{5}));
  // The list holds vertices, so one triangle makes three entries, and entry 1 is the vertex at
  // longitude 11.
  ASSERT_EQ(f.run.mesh.BadEdgeTris.size(), 3u);
  EXPECT_EQ(f.run.mesh.BadEdgeTris[1].Text(kLon, f.run.DsfTextLines), "11.000000000");
}

TEST(CaptureDsfTerrain, DebugFilesListTheCapture) {
  TempDir dir;
  // The debug files and the source text are named relative to the working folder, so the test
  // moves into its own folder.
  ScopedWorkingFolder cwd(dir.path());
  RunFlags flags;
  flags.DebugOutputMode = true;
  RunFixture f({0, 10, 0, 10}, {}, flags);
  f.run.tiles[0].DsfPath = "tile.dsf";
  testing::WriteFile(dir.path() / "tile.dsf", "XPLNEDSF");
  // Setting the DSF back an hour makes the text written next clearly newer, however coarse the
  // file times are. Otherwise the text might not be reused.
  std::filesystem::last_write_time(
      dir.path() / "tile.dsf",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // The closing result line is what makes this text count as complete. Without it a conversion
  // would be started.
  testing::WriteFile(dir.path() / "tile.dsf.txt",
                     "BEGIN_PATCH 1 0 -1 1 5\nBEGIN_PRIMITIVE 0\n"
                     "PATCH_VERTEX 1 1 5 0.5 0.25\nPATCH_VERTEX 2 1 6 0 0\n"
                     "PATCH_VERTEX 1 2 7 0 0\nEND_PRIMITIVE\nEND_PATCH\n# Result code: 0\n");
  CaptureDsfTerrain(f.run);
  EXPECT_EQ(ReadFile("dbg_pointindex1.txt"), "2\r\n");
  EXPECT_EQ(ReadFile("dbg_planepoints1.txt"),
            "1.000000000 1.000000000 5 0.5 0.25\r\n2.000000000 1.000000000 6 0 0\r\n"
            "1.000000000 2.000000000 7 0 0\r\n");
  // The triangle lies wholly inside the area, so both edge lists are empty.
  EXPECT_EQ(ReadFile("dbg_bepindex1.txt"), "");
  EXPECT_EQ(ReadFile("dbg_badedgepoints1.txt"), "");
  // In debug mode the text stays for the next run, and no converter ran.
  EXPECT_TRUE(std::filesystem::exists("tile.dsf.txt"));
  EXPECT_EQ(f.report.Texts(),
            (std::vector<std::string>{
                "Reusing the source text tile.dsf.txt of DSF 1: it is complete and newer than "
                "tile.dsf",
                "Reading DSF 1", "Finding triangles within DSF 1"}));
}

// Everything the walk leaves and reports, in one text: the records with their source lines, the
// coordinates kept by line (exact), the reporter calls.
std::string WalkResult(const RunFixture& f) {
  const MeshRecords& m = f.run.mesh;
  const DsfText& L = f.run.DsfTextLines;
  std::ostringstream out;
  // Hexadecimal output shows each double exactly; the default six digits would hide small
  // differences.
  out << std::hexfloat;
  for (const VertexList* list : {&m.PlanePoints, &m.BadEdgeTris}) {
    for (const VertexRecord& v : *list) {
      out << v.SourceLine() << " " << JoinFields(v, kLon, kNormalZ, L) << "\n";
    }
    // The separator keeps the two lists apart, so a record that moved from one to the other would
    // change the text.
    out << "--\n";
  }
  for (const auto* index : {&m.PointIndex, &m.BadEdgePointIndex}) {
    for (std::uint32_t i : *index) out << i << " ";
    out << "\n";
  }
  out << m.TerrainDefCount << " " << m.TerrainDefInsertLine << "\n";
  for (std::size_t i = 0; i < L.size(); ++i) {
    double x = 0;
    double y = 0;
    // Lines for which no coordinates are kept add nothing, so a coordinate that is missing or kept
    // for the wrong line also shows up.
    if (m.VertexCoordinates.Find(i, x, y)) out << i << " " << x << " " << y << "\n";
  }
  out << f.report.Transcript();
  return out.str();
}

// The run's worker count decides how many parts the walk takes; with parts of an eighth of the
// text, 3 and 8 workers really share it, and must leave and report what one walk does.
TEST(WalkDsfTerrain, SameResultFor1_3And8Workers) {
  const std::string tile = testing::SyntheticTileText(16, 0);  // a patch every hundred lines
  const std::string text = tile + tile;
  std::string one;
  for (int workers : {1, 3, 8}) {
    RunFlags flags;
    flags.Workers = workers;
    RunFixture f({0.25, 0.75, 0.25, 0.75}, {}, flags);
    f.run.DsfTextLines = DsfText(text);
    // Integer division rounds the part size down, so eight parts of it always fit into the text.
    // The returned count shows that the walk was really shared and did not fall back to one part.
    EXPECT_EQ(WalkDsfTerrain(f.run, f.run.DsfTextLines.size() / 8), workers);
    // More than 30 vertices means over ten edge triangles, so their merging is truly exercised.
    ASSERT_GT(f.run.mesh.BadEdgeTris.size(), 30u);
    const std::string result = WalkResult(f);
    if (workers == 1) {
      one = result;
      ASSERT_GT(f.report.resets.size(), 30u);
    } else {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long results.
      EXPECT_TRUE(result == one) << workers << " workers";
    }
  }
}

}  // namespace
}  // namespace veltrana
