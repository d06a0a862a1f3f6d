#include "synthetic_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "base/number_text.h"

namespace veltrana::bench {
namespace {

constexpr int kBlocksPerSide = 16;
constexpr double kMetresPerDegree = 111120.0;

}  // namespace

SyntheticMesh MakeSyntheticMesh(const SyntheticMeshOptions& o) {
  std::mt19937_64 random(o.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double block = 1.0 / kBlocksPerSide;
  const double metresPerLon = kMetresPerDegree * std::cos((o.south + 0.5) * std::numbers::pi / 180);

  // Cell size per block, log-uniform between 60 m and 1800 m.
  std::vector<double> cell(kBlocksPerSide * kBlocksPerSide);
  for (double& c : cell) c = 60.0 * std::pow(30.0, unit(random));
  // Scale all sizes together so the tile holds the triangles asked for.
  double unscaled = 0;
  for (double c : cell) unscaled += 2 * (block * metresPerLon / c) * (block * kMetresPerDegree / c);
  const double scale = std::sqrt(unscaled / static_cast<double>(o.triangles));

  SyntheticMesh mesh;
  mesh.smallestCellMetres = 1e300;
  std::string& text = mesh.text;
  text.reserve(static_cast<std::size_t>(o.triangles) * 3 * 72 + 4096);
  text += "I\n800 written by the benchmark\nDSF2TEXT\n\nPROPERTY sim/planet earth\n";
  text += "TERRAIN_DEF terrain_Water\n";
  for (int t = 1; t <= 6; ++t)
    text += "TERRAIN_DEF lib/g10/terrain10/type" + std::to_string(t) + ".ter\n";

  const auto n9 = [](double v) { return FormatNumber(v, 1, 9); };
  const auto n5 = [](double v) { return FormatNumber(v, 1, 5); };
  struct P {
    double x, y, z;
  };
  for (int bj = 0; bj < kBlocksPerSide; ++bj) {
    for (int bi = 0; bi < kBlocksPerSide; ++bi) {
      const double metres = std::clamp(cell[bj * kBlocksPerSide + bi] * scale, 60.0, 1900.0);
      const int nx = std::max(1, static_cast<int>(std::ceil(block * metresPerLon / metres)));
      const int ny = std::max(1, static_cast<int>(std::ceil(block * kMetresPerDegree / metres)));
      mesh.smallestCellMetres = std::min(mesh.smallestCellMetres, block * kMetresPerDegree / ny);
      mesh.largestCellMetres = std::max(mesh.largestCellMetres, block * kMetresPerDegree / ny);
      const double x0 = o.west + bi * block;
      const double y0 = o.south + bj * block;
      const double dx = block / nx;
      const double dy = block / ny;
      std::vector<P> grid;
      grid.reserve(static_cast<std::size_t>(nx + 1) * (ny + 1));
      for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
          // Block borders stay straight so neighbouring blocks meet.
          const double jx = (i == 0 || i == nx) ? 0 : (unit(random) - 0.5) * 0.5 * dx;
          const double jy = (j == 0 || j == ny) ? 0 : (unit(random) - 0.5) * 0.5 * dy;
          const double x = std::nearbyint((x0 + i * dx + jx) * 1e9) / 1e9;
          const double y = std::nearbyint((y0 + j * dy + jy) * 1e9) / 1e9;
          const double z =
              150 + 120 * std::sin(7 * x) * std::cos(5 * y) + 25 * std::sin(60 * x + 40 * y);
          grid.push_back({x, y, std::round(z * 100) / 100});
        }
      }
      text += "BEGIN_PATCH " + std::to_string(1 + (bi + bj) % 6) + " 0.000000 -1.000000 1 5\n";
      text += "BEGIN_PRIMITIVE 0\n";
      const auto vertex = [&](const P& p) {
        text += "PATCH_VERTEX " + n9(p.x) + " " + n9(p.y) + " " + FormatNumber(p.z, 1, 2) + " " +
                n5(0.1 * std::sin(9 * p.x)) + " " + n5(0.1 * std::cos(9 * p.y)) + "\n";
      };
      const auto at = [&](int i, int j) -> const P& { return grid[j * (nx + 1) + i]; };
      for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
          // Clockwise with north up.
          vertex(at(i, j)), vertex(at(i, j + 1)), vertex(at(i + 1, j + 1));
          vertex(at(i, j)), vertex(at(i + 1, j + 1)), vertex(at(i + 1, j));
          mesh.triangles += 2;
        }
      }
      text += "END_PRIMITIVE\nEND_PATCH\n";
    }
  }
  return mesh;
}

}  // namespace veltrana::bench
