/*
 * Runs SetSTCoordinatesAndNormals on small hand-made meshes and checks the texture coordinates,
 * vertex normals, progress calls and debug output it leaves behind. A test lays out an image grid,
 * fills FinalGoodTris with one flat row list per image, three consecutive rows to a triangle, and
 * then makes the call. The pass edits those rows in place, so the grid and the rows have to be
 * ready first. Most results are compared as nine-decimal text, which also catches a wrong sign on
 * zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "output/st_normals.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

using testing::ReadFile;
using testing::RunFixture;
using testing::ScopedWorkingFolder;
using testing::TempDir;

// Marks a normal that still has to be computed; it prints as -9999.000000000.
constexpr double N = NoPoint;

// Builds a row in field order: longitude, latitude, elevation, the two normal parts, then S and T,
// which start at 0. Leaving out nx and nz makes the vertex one that needs a normal; passing
// numbers makes it a source vertex whose normal is kept.
VertexRecord Point(double x, double y, double z, double nx = N, double nz = N) {
  VertexRecord v;
  const double values[VertexFieldCount] = {x, y, z, nx, nz, 0, 0};
  for (int f = 0; f < VertexFieldCount; ++f) v.SetComputed(f, values[f]);
  return v;
}

// The area is given as west, east, south, north, so {0, 2, 0, 1} with 2 columns and 1 row yields
// two unit squares side by side. Only the mode flag is changed, so debug and worker flags given to
// the fixture survive.
void UseGrid(RunFixture& f, Rect area, int columns, int rows, RunMode mode = RunMode::XPlane) {
  f.run.grid = ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, area.west,
                                area.east, area.south, area.north, columns, rows);
  f.run.flags.mode = mode;
}

// Uses at() so that a wrong image or row index throws and fails the test instead of reading past
// the list.
std::string Field(const RunFixture& f, std::size_t image, std::size_t row, int field) {
  return f.run.mesh.FinalGoodTris.at(image).at(row).Text(field, f.run.DsfTextLines);
}

std::string N9(double v) {
  return FormatNumber(v, NumberWidth, NumberDecimals);
}

TEST(SetSTCoordinatesAndNormals, TextureCoordinatesStayWithinTheImage) {
  RunFixture f;
  // The image starts 1e-12 east of x = 10, so a vertex at 10 lies just outside it.
  UseGrid(f, {10.000000000001, 11, 20, 21}, 1, 1);
  // The second vertex lies 1e-9 past the east edge, so without a limit its S would print as
  // 1.000000001; the first would come out as a tiny negative number. The normals are given as 0 so
  // that only S and T are at stake.
  f.run.mesh.FinalGoodTris = {
      {Point(10, 20.5, 1, 0, 0), Point(11.000000001, 20, 1, 0, 0), Point(10.5, 21, 1, 0, 0)}};
  SetSTCoordinatesAndNormals(f.run);
  const std::pair<const char*, const char*> expected[] = {{"0.000000000", "0.500000000"},
                                                          {"1.000000000", "0.000000000"},
                                                          {"0.500000000", "1.000000000"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Field(f, 0, i, kS), expected[i].first) << i;
    EXPECT_EQ(Field(f, 0, i, kT), expected[i].second) << i;
  }
  EXPECT_EQ(f.report.Texts(),
            std::vector<std::string>{"Setting ST coordinates and vertex normals for DSF 1"});
  EXPECT_EQ(f.report.resets, (std::vector<std::vector<int>>{{1, 0, 1}}));
  EXPECT_EQ(f.report.steps, 1);
}

TEST(SetSTCoordinatesAndNormals, Ac3dRunsSetOnlyTextureCoordinates) {
  RunFixture f;
  UseGrid(f, {0, 1, 0, 1}, 1, 1, RunMode::Ac3d);
  f.run.mesh.FinalGoodTris = {{Point(0.5, 0.5, 1), Point(0.6, 0.2, 1), Point(0.2, 0.2, 1)}};
  SetSTCoordinatesAndNormals(f.run);
  // The missing-normal marker must come through unchanged in this mode, while S is still filled
  // in.
  EXPECT_EQ(Field(f, 0, 0, kNormalX), "-9999.000000000");
  EXPECT_EQ(Field(f, 0, 0, kNormalZ), "-9999.000000000");
  EXPECT_EQ(Field(f, 0, 0, kS), "0.500000000");
  EXPECT_TRUE(f.run.mesh.TriArrayDebugText.empty());
}

// Two images side by side, x 0 to 1 and 1 to 2. P lies on their shared edge (a copy in each
// image), Q on the grid's outer east edge; a stray triangle filed under image 0 also has a vertex
// at Q's position.
TEST(SetSTCoordinatesAndNormals, NormalsAverageTheImagesBesideAnEdgeButNotBeyondTheGrid) {
  RunFixture f;
  UseGrid(f, {0, 2, 0, 1}, 2, 1);
  const VertexList t0 = {Point(1, 0.5, 0), Point(1, 0, 0, 0.1, 0.2), Point(0.5, 0.5, 10, 0.3, 0.4)};
  // This triangle slopes, so counting it would shift Q's mean away from n2. Its first row has
  // elevation 5 and a normal of its own, yet is expected to take Q's result: rows are matched on
  // longitude and latitude alone.
  const VertexList stray = {Point(2, 0.5, 5, 0.7, 0.7), Point(1.9, 0.4, 9, 0, 0),
                            Point(1.8, 0.5, 5, 0, 0)};
  const VertexList t1 = {Point(1, 0.5, 0), Point(1.5, 0.5, 30, 0.5, 0.5), Point(1, 0, 0, 0.1, 0.2)};
  const VertexList t2 = {Point(2, 0.5, 0), Point(2, 0, 0, 0.6, 0.6), Point(1.5, 0.5, 30, 0.5, 0.5)};
  VertexList image0 = t0;
  image0.insert(image0.end(), stray.begin(), stray.end());
  VertexList image1 = t1;
  image1.insert(image1.end(), t2.begin(), t2.end());
  f.run.mesh.FinalGoodTris = {image0, image1};

  SetSTCoordinatesAndNormals(f.run);

  const Point3 n0 = FaceNormal(t0[0], t0[1], t0[2]);
  const Point3 n1 = FaceNormal(t1[0], t1[1], t1[2]);
  const Point3 n2 = FaceNormal(t2[0], t2[1], t2[2]);
  // The ground rises to the west in t0 and to the east in t1. If both normals printed alike, the
  // mean could not be told from either one and the checks below would prove nothing.
  EXPECT_NE(N9(n0.x), N9(n1.x));
  // P: the mean over both images, written to its copies in both.
  for (auto [image, row] : {std::pair{0, 0}, std::pair{1, 0}}) {
    EXPECT_EQ(Field(f, image, row, kNormalX), N9((n0.x + n1.x) / 2));
    EXPECT_EQ(Field(f, image, row, kNormalZ), N9((n0.z + n1.z) / 2));
  }
  // Q: its own image only; every row at its position takes the result, the stray one included.
  for (auto [image, row] : {std::pair{1, 3}, std::pair{0, 3}}) {
    EXPECT_EQ(Field(f, image, row, kNormalX), N9(n2.x));
    EXPECT_EQ(Field(f, image, row, kNormalZ), N9(n2.z));
  }
  // Normals from the source stay.
  EXPECT_EQ(Field(f, 0, 1, kNormalX), "0.100000000");
  EXPECT_EQ(Field(f, 1, 1, kNormalZ), "0.500000000");
  // P's rows are already filled by now, so a direct call must reach the same mean without relying
  // on the marker.
  EXPECT_EQ(ComputeVertexNormal(f.run, 0, 0, 0),
            (VertexNormal{(n0.x + n1.x) / 2, (n0.z + n1.z) / 2}));
  // One step per image, here two.
  EXPECT_EQ(f.report.steps, 2);
}

// A fan of four clockwise triangles around a centre, all points new.
VertexList Fan(double (*elevation)(double lon, double lat)) {
  const double c[2] = {10.005, 45.005};
  // The first corner is repeated at the end so that ring[i + 1] closes the fan at i = 3. The
  // corners run south-east, south-west, north-west, north-east, which is clockwise.
  const double ring[5][2] = {{10.01, 45}, {10, 45}, {10, 45.01}, {10.01, 45.01}, {10.01, 45}};
  VertexList rows;
  for (int i = 0; i < 4; ++i) {
    for (const double* p : {c, ring[i], ring[i + 1]}) {
      rows.push_back(Point(p[0], p[1], elevation(p[0], p[1])));
    }
  }
  return rows;
}

TEST(SetSTCoordinatesAndNormals, FlatGroundHasZeroNormalsAndASlopeTiltsThem) {
  struct Case {
    const char* name;
    double (*elevation)(double lon, double lat);
    double nx;
  };
  // Ground rising 0.01 per metre eastwards has the upward normal (-0.01, 1), whose length is
  // sqrt(1 + 0.0001); dividing by it gives the expected x part.
  const Case cases[] = {
      {"flat", [](double, double) { return 120.0; }, 0.0},
      // Rising to the east by 1 m per 100 m.
      {"one in a hundred",
       [](double lon, double lat) {
         // A degree of longitude shrinks with the cosine of the latitude, so each point's own
         // latitude is used to get metres east before taking a hundredth as height.
         return lon * MetresPerDegree * std::cos(lat * std::numbers::pi / 180) / 100;
       },
       -0.01 / std::sqrt(1.0001)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    UseGrid(f, {10, 10.01, 45, 45.01}, 1, 1);
    f.run.mesh.FinalGoodTris = {Fan(c.elevation)};
    SetSTCoordinatesAndNormals(f.run);
    // The fan's triangles share one plane, so centre and corners must agree however many faces
    // meet at them.
    for (const VertexRecord& v : f.run.mesh.FinalGoodTris[0]) {
      EXPECT_NEAR(v.Number(kNormalX), c.nx, 1e-8);
      EXPECT_NEAR(v.Number(kNormalZ), 0.0, 1e-8);
    }
    if (c.nx == 0.0) {
      // The tolerance above would accept a negative zero; the text comparison does not.
      EXPECT_EQ(Field(f, 0, 0, kNormalX), "0.000000000");
    }
  }
  EXPECT_NEAR(-0.01 / std::sqrt(1.0001), -0.00999950, 1e-8);
}

TEST(SetSTCoordinatesAndNormals, TrianglesWithAVertexWithinTheToleranceCount) {
  RunFixture f;
  // The two close vertices sit on either side of 10.00001, so matching on longitudes cut to five
  // decimals would miss the pair.
  UseGrid(f, {10, 10.01, 45, 45.01}, 1, 1);
  // The new vertex and a source vertex 2e-9 apart; an unrelated triangle 2e-6 away.
  const VertexList own = {Point(10.000009999, 45.005, 10), Point(10.000009999, 45.001, 12, 0, 0),
                          Point(10.000001, 45.003, 20, 0, 0)};
  const VertexList near = {Point(10.000010001, 45.005, 10, 0, 0), Point(10.005, 45.004, 40, 0, 0),
                           Point(10.004, 45.0009, 30, 0, 0)};
  // Its slope differs from the other two, so wrongly including it would change the mean, which is
  // expected to divide by 2.
  const VertexList far = {Point(10.000012, 45.005, 10, 0, 0), Point(10.006, 45.009, 90, 0, 0),
                          Point(10.007, 45.0009, 10, 0, 0)};
  VertexList rows = own;
  rows.insert(rows.end(), near.begin(), near.end());
  rows.insert(rows.end(), far.begin(), far.end());
  f.run.mesh.FinalGoodTris = {rows};
  SetSTCoordinatesAndNormals(f.run);
  const Point3 a = FaceNormal(own[0], own[1], own[2]);
  const Point3 b = FaceNormal(near[0], near[1], near[2]);
  EXPECT_EQ(Field(f, 0, 0, kNormalX), N9((a.x + b.x) / 2));
  EXPECT_EQ(Field(f, 0, 0, kNormalZ), N9((a.z + b.z) / 2));
}

TEST(SetSTCoordinatesAndNormals, DebugOutputShowsEachSearchAndTheFinalList) {
  TempDir dir;
  // The debug file is written relative to the working folder, so this has to be in place before
  // the call. Being declared after dir, it is also destroyed before it.
  ScopedWorkingFolder cwd(dir.path());
  RunFlags flags;
  flags.DebugOutputMode = true;
  RunFixture f({0, 1, 0, 1}, {}, flags);
  UseGrid(f, {0, 1, 0, 1}, 1, 1);
  // Only the first vertex lacks a normal, so exactly one search is logged. The image is the unit
  // square at the origin, which makes S and T equal to longitude and latitude.
  const VertexList t = {Point(0.5, 0.5, 7), Point(0.6, 0.2, 8, 0.5, 0.25),
                        Point(0.2, 0.2, 9, 0, 0)};
  f.run.mesh.FinalGoodTris = {t};
  SetSTCoordinatesAndNormals(f.run);
  const Point3 n = FaceNormal(t[0], t[1], t[2]);
  // The log shows the rows as they stood during the search, with the marker still in place,
  // whereas the file below holds the finished normals plus S and T.
  EXPECT_EQ(
      f.run.mesh.TriArrayDebugText,
      "Vertex = 0.500000000   0.500000000   7.000000000   -9999.000000000   -9999.000000000\r\n"
      "NumTris = 1\r\n"
      "0.500000000 0.500000000 7.000000000 -9999.000000000 -9999.000000000\r\n"
      "0.600000000 0.200000000 8.000000000 0.500000000 0.250000000\r\n"
      "0.200000000 0.200000000 9.000000000 0.000000000 0.000000000\r\n"
      "Norms =    X: " +
          N9(n.x) + "    Z:" + N9(n.z) + "\r\n");
  EXPECT_EQ(ReadFile(dir.path() / "dbg_finalgoodtriswithSTnorms1.txt"),
            "Image 1 1     \r\n"
            "0.500000000 0.500000000 7.000000000 " +
                N9(n.x) + " " + N9(n.z) +
                " 0.500000000 0.500000000 \r\n"
                "0.600000000 0.200000000 8.000000000 0.500000000 0.250000000 0.600000000 "
                "0.200000000 \r\n"
                "0.200000000 0.200000000 9.000000000 0.000000000 0.000000000 0.200000000 "
                "0.200000000 \r\n");
}

TEST(SetSTCoordinatesAndNormals, WithoutFinalTrianglesDoesNothing) {
  RunFixture f;
  // No grid is set either; the pass must return before it announces anything or resets the
  // progress.
  SetSTCoordinatesAndNormals(f.run);
  EXPECT_TRUE(f.report.lines.empty());
  EXPECT_TRUE(f.report.resets.empty());
}

// S and T, and the lists the normal search reads, are made on the run's workers: 1, 3 and 8 of them
// (nine images, so that each has some) must give the same rows, debug text and file, and calls.
TEST(SetSTCoordinatesAndNormals, SameResultFor1_3And8Workers) {
  std::string one;
  for (int workers : {1, 3, 8}) {
    TempDir dir;
    ScopedWorkingFolder cwd(dir.path());
    RunFlags flags;
    flags.DebugOutputMode = true;
    flags.Workers = workers;
    RunFixture f({0, 3, 0, 3}, {}, flags);
    UseGrid(f, {0, 3, 0, 3}, 3, 3);
    // Restarting from the same seed for each worker count gives every run the same mesh.
    std::uint64_t state = 777;
    const auto next = [&state](std::uint64_t n) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Takes the upper bits, because the low bits of such a generator repeat after short cycles.
      return static_cast<double>((state >> 33) % n);
    };
    // Points on a lattice over each image and its edges, half of them without a normal.
    f.run.mesh.FinalGoodTris.assign(9, {});
    // Images are laid out row by row from the south-west: g = 5 gets west 2 and south 1.
    for (std::size_t g = 0; g < 9; ++g) {
      const double west = static_cast<double>(g % 3);
      const double south = static_cast<double>(g / 3);
      // Makes 200 triangles per image. Offsets run from 0 to 1.0 inclusive, so 600 rows share 121
      // positions, and many vertices coincide or lie on an edge shared with a neighbouring image.
      for (int i = 0; i < 3 * 200; ++i) {
        const bool missing = next(2) == 0;
        f.run.mesh.FinalGoodTris[g].push_back(Point(west + 0.1 * next(11), south + 0.1 * next(11),
                                                    next(50), missing ? N : 0.25,
                                                    missing ? N : -0.5));
      }
    }
    SetSTCoordinatesAndNormals(f.run);
    std::string result;
    for (const VertexList& group : f.run.mesh.FinalGoodTris) {
      for (const VertexRecord& v : group) {
        result += JoinFields(v, kLon, kT, f.run.DsfTextLines) + "\n";
      }
      result += "--\n";
    }
    result += f.run.mesh.TriArrayDebugText;
    result += ReadFile(dir.path() / "dbg_finalgoodtriswithSTnorms1.txt");
    result += f.report.Transcript();
    // The single-worker run comes first and becomes the reference for the other two.
    if (workers == 1) {
      one = result;
      // Makes sure many searches were logged, so that the comparison is not between nearly empty
      // results.
      EXPECT_GT(f.run.mesh.TriArrayDebugText.size(), 10000u);
    } else {
      // Comparing inside EXPECT_TRUE keeps a failure from printing both very long strings.
      EXPECT_TRUE(result == one) << workers << " workers";
    }
  }
}

}  // namespace
}  // namespace veltrana
