#include "synthetic_tile.h"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/number_text.h"

namespace veltrana {
namespace {

struct GridVertex {
  double x, y, z, nx, nz;
};

std::string N9(double v) {
  return FormatNumber(v, 1, 9);
}

double TerrainHeight(double x, double y) {
  return 120 + 80 * std::sin(3 * x) * std::cos(2 * y) + 15 * std::sin(40 * x);
}

// Cells of one strip: 2 × 127 = 254 vertices, within a DSF strip's 255.
constexpr int kStripCells = 126;

}  // namespace

long long WriteSyntheticTile(std::ostream& out, const SyntheticTileOptions& o) {
  std::mt19937_64 random(o.seed);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  const int n = o.cellsPerSide;
  const double step = 1.0 / n;
  // Vertices on the tile's border stay on it, so the mesh covers the tile exactly.
  std::vector<GridVertex> v(static_cast<std::size_t>(n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const double jx = (i == 0 || i == n) ? 0.0 : jitter(random) * step;
      const double jy = (j == 0 || j == n) ? 0.0 : jitter(random) * step;
      const double x = o.west + i * step + jx;
      const double y = o.south + j * step + jy;
      const double z = TerrainHeight(x, y);
      // Rounded like the converter's output (whole centimetres, normals to 1e-5).
      GridVertex g{x, y, std::round(z * 100) / 100, std::round(std::sin(x) * 1e4) / 1e5,
                   std::round(std::cos(y) * 1e4) / 1e5};
      v[static_cast<std::size_t>(j) * (n + 1) + i] = g;
    }
  }
  auto at = [&](int i, int j) -> const GridVertex& {
    return v[static_cast<std::size_t>(j) * (n + 1) + i];
  };
  const bool raster = !o.rasterFile.empty();
  // With a raster, land takes its height from it; water keeps its own.
  bool fromRaster = false;
  auto vertex = [&](const GridVertex& g, bool withTexture) {
    out << "PATCH_VERTEX " << N9(g.x) << ' ' << N9(g.y) << ' '
        << (o.rasterElevations || fromRaster ? std::string("-32768.000000000") : N9(g.z)) << ' '
        << N9(g.nx) << ' ' << N9(g.nz);
    if (withTexture) out << ' ' << N9(g.x - std::floor(g.x)) << ' ' << N9(g.y - std::floor(g.y));
    out << '\n';
  };

  out << "I\n800 written by DSFTool 2.4.0-b1\nDSF2TEXT\n\n";
  // The converter's default elevation range starts at 0 m, which cannot hold the raster marker.
  if (raster) out << "HEIGHTS 1.00000 -32768.0\n";
  out << "PROPERTY sim/planet earth\nPROPERTY sim/overlay 0\n";
  out << "PROPERTY sim/creation_agent Synthetic tile maker\n";
  out << "PROPERTY sim/west " << o.west << "\nPROPERTY sim/east " << o.west + 1
      << "\nPROPERTY sim/north " << o.south + 1 << "\nPROPERTY sim/south " << o.south << '\n';
  out << "TERRAIN_DEF terrain_Water\n";
  for (int t = 1; t <= o.terrainTypes; ++t)
    out << "TERRAIN_DEF lib/g10/terrain10/type" << t << ".ter\n";
  out << "OBJECT_DEF lib/g10/forests/tree.obj\nPOLYGON_DEF lib/g10/forests/mixed.for\n";
  out << "NETWORK_DEF lib/g10/roads.net\n";
  if (raster) {
    const std::string side = FormatNumber(o.rasterSize, 1, 0);
    out << "RASTER_DEF elevation\n";
    out << "RASTER_DATA version=1 bpp=2 flags=5 width=" << side << " height=" << side
        << " scale=1.000000 offset=0.000000 " << o.rasterFile << '\n';
  }

  // Rows of cells form bands; each band is one patch of one terrain type and one kind of
  // primitive, so the tile holds triangle lists, strips and fans side by side.
  long long triangles = 0;
  const int bandRows = std::max(1, n / 12);
  for (int j0 = 0, band = 0; j0 < n; j0 += bandRows, ++band) {
    const int j1 = std::min(n, j0 + bandRows);
    const bool water = band % 7 == 3;
    const int terrain = water ? 0 : 1 + band % o.terrainTypes;
    const bool withTexture = !water && band % 5 == 4;
    const int kind = band % 3;  // 0 lists, 1 strips, 2 fans
    fromRaster = raster && !water;
    out << "BEGIN_PATCH " << terrain << " 0.000000 -1.000000 1 " << (withTexture ? 7 : 5) << '\n';
    for (int j = j0; j < j1; ++j) {
      if (kind == 1) {
        // A DSF strip holds at most 255 vertices: a long row is several strips of up to 126
        // cells, each starting where the last one ended.
        for (int i0 = 0; i0 < n; i0 += kStripCells) {
          out << "BEGIN_PRIMITIVE 1\n";
          for (int i = i0; i <= std::min(n, i0 + kStripCells); ++i) {
            vertex(at(i, j), withTexture);
            vertex(at(i, j + 1), withTexture);
          }
          out << "END_PRIMITIVE\n";
        }
        triangles += 2LL * n;
      } else if (kind == 2) {
        // Each cell is a fan of two triangles around its south-west corner.
        for (int i = 0; i < n; ++i) {
          out << "BEGIN_PRIMITIVE 2\n";
          vertex(at(i, j), withTexture);
          vertex(at(i, j + 1), withTexture);
          vertex(at(i + 1, j + 1), withTexture);
          vertex(at(i + 1, j), withTexture);
          out << "END_PRIMITIVE\n";
          triangles += 2;
        }
      } else {
        out << "BEGIN_PRIMITIVE 0\n";
        for (int i = 0; i < n; ++i) {
          // Clockwise seen from above, like the converter's own terrain.
          vertex(at(i, j), withTexture);
          vertex(at(i, j + 1), withTexture);
          vertex(at(i + 1, j + 1), withTexture);
          vertex(at(i, j), withTexture);
          vertex(at(i + 1, j + 1), withTexture);
          vertex(at(i + 1, j), withTexture);
          triangles += 2;
        }
        out << "END_PRIMITIVE\n";
      }
    }
    out << "END_PATCH\n";
  }

  // Overlay patches (flags 2) over a few cells: the reader skips them.
  fromRaster = raster;
  for (int k = 0; k < 3; ++k) {
    const int i = (k + 1) * n / 4;
    const int j = (3 - k) * n / 4;
    out << "BEGIN_PATCH " << 1 + k % o.terrainTypes << " 0.000000 -1.000000 2 5\n";
    out << "BEGIN_PRIMITIVE 0\n";
    vertex(at(i, j), false);
    vertex(at(i, j + 1), false);
    vertex(at(i + 1, j + 1), false);
    out << "END_PRIMITIVE\nEND_PATCH\n";
  }

  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int written = 0; written < o.extraLines;) {
    // Kept clear of the tile's east and north edges, so every shape stays inside the tile.
    const double x = o.west + 0.998 * unit(random);
    const double y = o.south + 0.998 * unit(random);
    switch (written % 3) {
      case 0:
        out << "OBJECT 0 " << N9(x) << ' ' << N9(y) << ' ' << FormatNumber(unit(random) * 360, 1, 3)
            << '\n';
        written += 1;
        break;
      case 1:
        out << "BEGIN_POLYGON 0 255 2\nBEGIN_WINDING\n";
        out << "POLYGON_POINT " << N9(x) << ' ' << N9(y) << '\n';
        out << "POLYGON_POINT " << N9(x + 0.001) << ' ' << N9(y) << '\n';
        out << "POLYGON_POINT " << N9(x) << ' ' << N9(y + 0.001) << '\n';
        out << "END_WINDING\nEND_POLYGON\n";
        written += 7;
        break;
      default:
        out << "BEGIN_SEGMENT 0 1 " << written << ' ' << N9(x) << ' ' << N9(y) << " 0.000000000\n";
        out << "SHAPE_POINT " << N9(x + 0.0005) << ' ' << N9(y) << " 0.000000000\n";
        out << "END_SEGMENT " << written + 1 << ' ' << N9(x + 0.001) << ' ' << N9(y)
            << " 0.000000000\n";
        written += 3;
        break;
    }
  }
  out << "# Result code: 0\n";
  return triangles;
}

void WriteSyntheticElevationRaster(std::ostream& out, const SyntheticTileOptions& o) {
  const int n = o.rasterSize;
  const double step = n > 1 ? 1.0 / (n - 1) : 0.0;
  std::string row(static_cast<std::size_t>(n) * 2, '\0');
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const auto metres = static_cast<std::int16_t>(
          std::lround(TerrainHeight(o.west + c * step, o.south + r * step)));
      const auto bits = static_cast<std::uint16_t>(metres);
      row[2 * static_cast<std::size_t>(c)] = static_cast<char>(bits & 0xFF);
      row[2 * static_cast<std::size_t>(c) + 1] = static_cast<char>(bits >> 8);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

}  // namespace veltrana
