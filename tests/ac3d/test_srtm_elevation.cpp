#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "ac3d/srtm_elevation.h"
#include "base/errors.h"
#include "base/geo_math.h"
#include "mesh/geometry.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::RunFixture;
using testing::TempDir;
using testing::WriteFile;

// N × N little-endian samples made by `height`(row, column).
template <typename Height>
std::string RasterBytes(int N, Height height) {
  std::string bytes;
  bytes.reserve(2 * static_cast<std::size_t>(N) * N);
  for (int r = 0; r < N; ++r) {
    for (int c = 0; c < N; ++c) {
      const auto v =
          static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<int>(height(r, c))));
      bytes.push_back(static_cast<char>(v & 0xff));
      bytes.push_back(static_cast<char>(v >> 8));
    }
  }
  return bytes;
}

// Distinct, signed heights: every sample tells where it came from.
double Pattern(int r, int c) {
  return static_cast<double>((r * 37 + c * 11) % 4000 - 1000);
}

// The lookup the slow way: one seek and two bytes per sample, straight from the file.
double ReferenceElevationAt(const std::string& path, int N, int west, int south,
                            LatitudeSpacing spacing, double x, double y) {
  std::ifstream in(path, std::ios::binary);
  auto sample = [&](double row, double column) {
    const long long r = std::min<long long>(static_cast<long long>(row), N - 1);
    const long long c = std::min<long long>(static_cast<long long>(column), N - 1);
    in.seekg(2 * (r * N + c));
    unsigned char b[2];
    in.read(reinterpret_cast<char*>(b), 2);
    return static_cast<double>(static_cast<std::int16_t>(b[0] | (b[1] << 8)));
  };
  const double dx = x - west;
  const double dy = spacing == LatitudeSpacing::Linear
                        ? y - south
                        : (MercatorY(Rad(y)) - MercatorY(Rad(south))) /
                              (MercatorY(Rad(south + 1.0)) - MercatorY(Rad(south)));
  const double fx = N * dx;
  const double fy = N * dy;
  const double ix = std::floor(fx);
  const double iy = std::ceil(fy);
  const double lower = iy - 1 < 0 ? 0 : iy - 1;
  const double h00 = sample(lower, ix);
  const double h01 = sample(lower, ix + 1);
  const double h10 = sample(iy, ix);
  const double h11 = sample(iy, ix + 1);
  const double a = ix + 1 - fx, c = fx - ix, b = fy - (iy - 1), d = iy - fy;
  return h00 * a * d + h01 * c * d + h10 * a * b + h11 * c * b;
}

TEST(SrtmFormatForSize, KnowsTheThreeRasterSizesOnly) {
  EXPECT_EQ(SrtmFormatForSize(131072)->N, 256);
  EXPECT_EQ(SrtmFormatForSize(131072)->type, 1);
  EXPECT_EQ(SrtmFormatForSize(2884802)->N, 1201);
  EXPECT_EQ(SrtmFormatForSize(2884802)->type, 3);
  EXPECT_EQ(SrtmFormatForSize(25934402)->N, 3601);
  EXPECT_EQ(SrtmFormatForSize(25934402)->type, 1);
  for (std::uintmax_t size : {0ull, 131071ull, 131074ull, 2884800ull, 25934400ull}) {
    EXPECT_FALSE(SrtmFormatForSize(size).has_value()) << size;
  }
}

TEST(SrtmElevationAt, HitsSamplesExactlyAndNeverReadsPastTheEdges) {
  const int N = 256;
  const SrtmGrid grid(N, RasterBytes(N, Pattern), -89, 33, LatitudeSpacing::Linear);
  struct Case {
    const char* name;
    double x, y;
    double expected;
  };
  const Case cases[] = {
      {"south-west corner", -89, 33, Pattern(0, 0)},
      {"whole fx and fy", -89 + 17.0 / N, 33 + 40.0 / N, Pattern(40, 17)},
      {"north-east corner", -88, 34, Pattern(N - 1, N - 1)},
      {"northern edge", -89 + 17.0 / N, 34, Pattern(N - 1, 17)},
      {"eastern edge", -88, 33 + 40.0 / N, Pattern(40, N - 1)},
      // Half-way between columns 17 and 18 and a quarter of the way from row 40 to row 41.
      {"between samples", -89 + 17.5 / N, 33 + 40.25 / N,
       0.5 * 0.75 * Pattern(40, 17) + 0.5 * 0.75 * Pattern(40, 18) + 0.5 * 0.25 * Pattern(41, 17) +
           0.5 * 0.25 * Pattern(41, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(SrtmElevationAt(grid, c.x, c.y), c.expected, 1e-9);
  }
}

TEST(SrtmElevationAt, GivesTheHeightsOfPerSampleFileReads) {
  TempDir dir;
  const int N = 256;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> height(-32000, 32000);
  const std::string bytes = RasterBytes(N, [&](int, int) { return height(random); });
  const std::string path = (dir.path() / "tile.raw").string();
  WriteFile(path, bytes);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const LatitudeSpacing spacing : {LatitudeSpacing::Linear, LatitudeSpacing::Mercator}) {
    const SrtmGrid grid(N, bytes, 10, -47, spacing);
    std::vector<std::pair<double, double>> points = {{10, -47}, {11, -46}, {10, -46}, {11, -47}};
    for (int i = 0; i < 2000; ++i) points.emplace_back(10 + unit(random), -47 + unit(random));
    for (const auto& [x, y] : points) {
      // Exactly equal: the same arithmetic on the same samples.
      ASSERT_EQ(SrtmElevationAt(grid, x, y), ReferenceElevationAt(path, N, 10, -47, spacing, x, y))
          << x << " " << y;
    }
  }
}

VertexRecord Point(double x, double y, double z) {
  VertexRecord v;
  for (int f = 0; f < VertexFieldCount; ++f) v.SetComputed(f, f == 0 ? x : f == 1 ? y : z);
  return v;
}

// A run whose two tiles lie side by side, each with its own raster beside its source text.
struct SrtmFixture : RunFixture {
  explicit SrtmFixture(const TempDir& dir) {
    run.tiles = {DsfTile{-89, -88, 33, 34, (dir.path() / "+33-089.dsf").string(), "", "", ""},
                 DsfTile{-88, -87, 33, 34, (dir.path() / "+33-088.dsf").string(), "", "", ""}};
    run.SourceTextPath = run.tiles[0].DsfPath + ".txt";
  }
};

TEST(SetSrtmElevations, ReplacesOnlyTheRasterMarkerFromTheTilesOwnRaster) {
  TempDir dir;
  SrtmFixture f(dir);
  // The western tile's raster would give 1, the eastern one its pattern.
  WriteFile(f.run.tiles[0].DsfPath + ".txt.elevation.raw",
            RasterBytes(256, [](int, int) { return 1; }));
  WriteFile(f.run.tiles[1].DsfPath + ".txt.elevation.raw", RasterBytes(256, Pattern));
  f.run.TileIndex = 1;
  f.run.SourceTextPath = f.run.CurrentTile().DsfPath + ".txt";  // where the converter wrote it
  const double x = -88 + 3.0 / 256;
  const double y = 33 + 5.0 / 256;
  f.run.mesh.PlanePoints = {Point(x, y, RasterElevation), Point(x, y, 152.3),
                            Point(x, y, RasterElevation)};
  f.run.mesh.BadEdgeTris = f.run.mesh.PlanePoints;
  SetSrtmElevations(f.run);

  const DsfText noText;
  for (const auto* points : {&f.run.mesh.PlanePoints, &f.run.mesh.BadEdgeTris}) {
    EXPECT_EQ((*points)[0].Text(kElevation, noText), FormatNumber(Pattern(5, 3), 10, 9));
    EXPECT_EQ((*points)[1].Text(kElevation, noText), "152.300000000");
    EXPECT_EQ((*points)[2].Text(kElevation, noText), FormatNumber(Pattern(5, 3), 10, 9));
  }
  EXPECT_EQ(f.report.Texts(),
            (std::vector<std::string>{
                "Reading the raw (SRTM) elevation data", "The SRTM file is type 1 (1 arc second)",
                "There are 65536 points in the SRTM file", "Setting PlanePoints Elevation",
                "Setting BadEdgeTris Elevation"}));
}

TEST(SetSrtmElevations, SourceTextOfUnmarkedElevationsIsKept) {
  TempDir dir;
  SrtmFixture f(dir);
  WriteFile(f.run.tiles[0].DsfPath + ".txt.elevation.raw", RasterBytes(256, Pattern));
  f.run.DsfTextLines = DsfText("PATCH_VERTEX -88.5 33.5 152.30 0.1 0.2\n");
  VertexRecord fromSource = Point(-88.5, 33.5, 0);
  fromSource.SetSourceWord(kElevation, 0, 152.3);
  f.run.mesh.PlanePoints = {fromSource, fromSource, fromSource};
  SetSrtmElevations(f.run);
  EXPECT_EQ(f.run.mesh.PlanePoints[0].Text(kElevation, f.run.DsfTextLines), "152.30");
}

TEST(SetSrtmElevations, ReportsTheTypeOfA3ArcSecondRaster) {
  TempDir dir;
  SrtmFixture f(dir);
  WriteFile(f.run.tiles[0].DsfPath + ".txt.elevation.raw", std::string(2884802, '\0'));
  f.run.mesh.PlanePoints = {Point(-88.5, 33.5, RasterElevation)};
  SetSrtmElevations(f.run);
  EXPECT_EQ(f.report.Texts()[1], "The SRTM file is type 3 (3 arc second)");
  EXPECT_EQ(f.report.Texts()[2], "There are 1442401 points in the SRTM file");
  EXPECT_EQ(f.run.mesh.PlanePoints[0].Text(kElevation, {}), "0.000000000");
}

TEST(SetSrtmElevations, AWronglySizedRasterIsReportedAndSkipped) {
  TempDir dir;
  SrtmFixture f(dir);
  const std::string raster = f.run.tiles[0].DsfPath + ".txt.elevation.raw";
  WriteFile(raster, std::string(131070, '\0'));
  f.run.mesh.PlanePoints = {Point(-88.5, 33.5, RasterElevation)};
  SetSrtmElevations(f.run);
  EXPECT_EQ(
      f.report.Texts(),
      (std::vector<std::string>{
          "Reading the raw (SRTM) elevation data",
          "The file " + raster + " does not appear to be a valid SRTM file: wrong file size."}));
  EXPECT_EQ(f.run.mesh.PlanePoints[0].Number(kElevation), RasterElevation);
}

TEST(SetSrtmElevations, AMissingRasterFailsUnlessThereIsNothingToSet) {
  TempDir dir;
  SrtmFixture f(dir);
  SetSrtmElevations(f.run);  // no points: the file is not even opened
  EXPECT_EQ(f.report.Texts(), (std::vector<std::string>{"Reading the raw (SRTM) elevation data"}));
  f.run.mesh.PlanePoints = {Point(-88.5, 33.5, RasterElevation)};
  EXPECT_THROW(SetSrtmElevations(f.run), IoError);
}

TEST(SetSrtmElevations, StepsTheProgressBarEveryHundredthOfTheItems) {
  TempDir dir;
  SrtmFixture f(dir);
  WriteFile(f.run.tiles[0].DsfPath + ".txt.elevation.raw", RasterBytes(256, Pattern));
  // 750 points step every 8 (7.5 rounds to even); their 250 triangles every 2 (2.49 rounds down).
  f.run.mesh.PlanePoints.assign(750, Point(-88.5, 33.5, 10));
  f.run.mesh.BadEdgeTris = f.run.mesh.PlanePoints;
  SetSrtmElevations(f.run);
  EXPECT_EQ(f.report.steps, 750 / 8 + 250 / 2);
  EXPECT_EQ(f.report.resets, (std::vector<std::vector<int>>{{0, 99, 1}, {0, 99, 1}}));
}

}  // namespace
}  // namespace veltrana
