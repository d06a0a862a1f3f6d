#include "mesh/mesh_test_support.h"

#include <cmath>
#include <random>

#include "base/number_text.h"
#include "dsf/capture.h"
#include "dsf/sort_triangles.h"

namespace veltrana::testing {

std::vector<std::string> EventReporter::Logs() const {
  std::vector<std::string> logs;
  for (const std::string& e : events) {
    if (e.rfind("log", 0) == 0) logs.push_back(e);
  }
  return logs;
}

StageRun::StageRun(const ImageGrid& grid, XPlaneVersion version, RunFlags flags)
    : run(SceneryJob{}, ToolPaths{}, flags, cancel, report) {
  run.grid = grid;
  run.job.Version = version;
  run.job.ImageryLatitude = grid.Spacing;
  run.job.CoverWater = true;
  run.tiles.push_back(DsfTile{});
}

std::string RandomMeshText(const Rect& area, const RandomMeshOptions& o) {
  std::mt19937_64 random(o.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double west = area.west - o.margin;
  const double south = area.south - o.margin;
  const double dx = (area.east - area.west + 2 * o.margin) / o.cellsX;
  const double dy = (area.north - area.south + 2 * o.margin) / o.cellsY;
  const auto snap = [&](double v, const std::vector<double>& lines, double step) {
    for (double line : lines) {
      if (std::fabs(v - line) < 0.4 * step && unit(random) < 0.5) return line;
    }
    return v;
  };
  struct P {
    double x, y, z;
    std::string nx, nz;
  };
  std::vector<P> grid;
  for (int j = 0; j <= o.cellsY; ++j) {
    for (int i = 0; i <= o.cellsX; ++i) {
      double x = west + i * dx + (unit(random) - 0.5) * 0.6 * dx;
      double y = south + j * dy + (unit(random) - 0.5) * 0.6 * dy;
      x = snap(x, o.snapX, dx);
      y = snap(y, o.snapY, dy);
      double z =
          std::round(100 + 40 * std::sin(x * 50) + 30 * std::cos(y * 70) + 10 * unit(random));
      if (o.rasterElevations && std::sin(x * 90) + std::cos(y * 80) > 0.6) z = RasterElevation;
      std::string nx = FormatNumber(std::round((unit(random) - 0.5) * 2e4) / 1e5, 1, 5);
      std::string nz = FormatNumber(std::round((unit(random) - 0.5) * 2e4) / 1e5, 1, 5);
      if (unit(random) < 0.01) nx = "-9999";  // a source normal that reads as missing
      grid.push_back({x, y, z, nx, nz});
    }
  }
  std::string text = "I\n800 written by a test\nDSF2TEXT\nTERRAIN_DEF terrain_Water\n";
  text += "TERRAIN_DEF lib/a.ter\nBEGIN_PATCH 1 0.0 -1.0 1 5\nBEGIN_PRIMITIVE 0\n";
  const auto vertex = [&](const P& p) {
    // The same elevation is spelled in more than one way, and now and then disagrees.
    std::string z = unit(random) < 0.5 ? FormatNumber(p.z, 1, 0) : FormatNumber(p.z, 1, 3);
    if (p.z != RasterElevation && unit(random) < 0.03) z = FormatNumber(p.z + 1, 1, 0);
    text += "PATCH_VERTEX " + FormatNumber(p.x, 1, 9) + " " + FormatNumber(p.y, 1, 9) + " " + z +
            " " + p.nx + " " + p.nz + "\n";
  };
  const auto at = [&](int i, int j) -> const P& { return grid[j * (o.cellsX + 1) + i]; };
  for (int j = 0; j < o.cellsY; ++j) {
    for (int i = 0; i < o.cellsX; ++i) {
      // Both diagonals, and both windings, occur.
      const bool flip = unit(random) < 0.5;
      const P& a = at(i, j);
      const P& b = at(i + 1, j);
      const P& c = at(i + 1, j + 1);
      const P& d = at(i, j + 1);
      if (flip) {
        vertex(a), vertex(b), vertex(c), vertex(a), vertex(c), vertex(d);
      } else {
        vertex(a), vertex(d), vertex(b), vertex(b), vertex(d), vertex(c);
      }
    }
  }
  if (o.enclosingTriangles) {
    const double w = area.east - area.west;
    const double h = area.north - area.south;
    const P big[3] = {{area.west - w, area.south - h, 50, "0.1", "0.2"},
                      {area.east + 2 * w, area.south - 0.5 * h, 60, "0.1", "0.2"},
                      {area.west + 0.3 * w, area.north + 2 * h, 70, "0.1", "0.2"}};
    for (const P& p : big) vertex(p);
    // Encloses the south-west corner only.
    const P corner[3] = {{area.west - 0.01 * w, area.south - 0.02 * h, 20, "0", "0"},
                         {area.west + 0.05 * w, area.south - 0.01 * h, 30, "0", "0"},
                         {area.west - 0.02 * w, area.south + 0.06 * h, 40, "0", "0"}};
    for (const P& p : corner) vertex(p);
  }
  text += "END_PRIMITIVE\nEND_PATCH\n";
  return text;
}

void CaptureAndSort(StageRun& s, const std::string& text) {
  s.run.DsfTextLines = DsfText(text);
  const bool debug = s.run.flags.DebugOutputMode;
  s.run.flags.DebugOutputMode = false;  // no sorting debug files among the stages' files
  WalkDsfTerrain(s.run);
  SortTriangles(s.run);
  s.run.flags.DebugOutputMode = debug;
  s.report.events.clear();
}

double TwiceSignedArea(const VertexRecord& a, const VertexRecord& b, const VertexRecord& c) {
  const double ax = a.Number(kLon), ay = a.Number(kLat);
  return (b.Number(kLon) - ax) * (c.Number(kLat) - ay) -
         (b.Number(kLat) - ay) * (c.Number(kLon) - ax);
}

VertexRecord VertexAt(double x, double y) {
  VertexRecord v;
  v.SetComputed(kLon, x);
  v.SetComputed(kLat, y);
  return v;
}

double Perimeter(const VertexRecord& a, const VertexRecord& b, const VertexRecord& c) {
  const VertexRecord* v[3] = {&a, &b, &c};
  double perimeter = 0;
  for (int i = 0; i < 3; ++i) {
    const VertexRecord& p = *v[i];
    const VertexRecord& q = *v[(i + 1) % 3];
    perimeter += std::hypot(q.Number(kLon) - p.Number(kLon), q.Number(kLat) - p.Number(kLat));
  }
  return perimeter;
}

}  // namespace veltrana::testing
