#include "imagery/import_area.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/geo_math.h"
#include "base/number_text.h"

namespace veltrana {
namespace {

constexpr int kCoverCells = 512;  // lattice cells a side when the covered rectangle is sought
constexpr int kCheckCells = 512;  // lattice cells a side when a given area is checked
// Relative slack when a value lies on a pixel edge up to the rounding of its computation.
constexpr double kSnapSlack = 1e-6;

// Which of the points lie on some source's data; each source looks only at the points inside its
// outline's bounds.
std::vector<unsigned char> CoveredPoints(const std::vector<SourceInfo>& sources,
                                         const std::vector<double>& lons,
                                         const std::vector<double>& lats) {
  std::vector<unsigned char> covered(lons.size(), 0);
  for (const SourceInfo& s : sources) {
    std::vector<std::size_t> index;
    std::vector<double> x;
    std::vector<double> y;
    for (std::size_t k = 0; k < lons.size(); ++k) {
      if (covered[k] != 0 || lons[k] < s.footprint.west || lons[k] > s.footprint.east ||
          lats[k] < s.footprint.south || lats[k] > s.footprint.north) {
        continue;
      }
      index.push_back(k);
      x.push_back(lons[k]);
      y.push_back(lats[k]);
    }
    std::vector<unsigned char> mine(index.size(), 0);
    MarkCoveredPoints(s, x, y, mine);
    for (std::size_t k = 0; k < index.size(); ++k) covered[index[k]] |= mine[k];
  }
  return covered;
}

// A lattice of nx × ny cells over an area, cells of about the finest source's pixel size.
struct Lattice {
  int nx = 1;
  int ny = 1;
  Rect area;
  double Lon(double i) const { return area.west + (area.east - area.west) * i / nx; }
  double Lat(double j) const { return area.south + (area.north - area.south) * j / ny; }
};

int Cells(double extent, double step, int most) {
  if (!(step > 0.0)) return most;
  return static_cast<int>(std::clamp(std::ceil(extent / step - kSnapSlack), 1.0, double(most)));
}

Lattice MakeLattice(const std::vector<SourceInfo>& sources, const Rect& area, int most) {
  const PixelGrid grid = PixelGridOf(FinestSource(sources), (area.south + area.north) / 2);
  Lattice l;
  l.area = area;
  l.nx = Cells(area.east - area.west, grid.lonStep, most);
  l.ny = Cells(area.north - area.south, grid.latStep, most);
  return l;
}

// Which cells of the lattice (rows from the south) lie wholly on data: their centre and their
// corners, moved a little into the cell so that each point falls on the cell's own pixels.
std::vector<unsigned char> CoveredCells(const std::vector<SourceInfo>& sources, const Lattice& l) {
  constexpr double kInset = 1e-3;
  constexpr double kAt[5][2] = {{0.5, 0.5},
                                {kInset, kInset},
                                {1 - kInset, kInset},
                                {kInset, 1 - kInset},
                                {1 - kInset, 1 - kInset}};
  std::vector<double> lons;
  std::vector<double> lats;
  for (int j = 0; j < l.ny; ++j) {
    for (int i = 0; i < l.nx; ++i) {
      for (const auto& at : kAt) {
        lons.push_back(l.Lon(i + at[0]));
        lats.push_back(l.Lat(j + at[1]));
      }
    }
  }
  const std::vector<unsigned char> points = CoveredPoints(sources, lons, lats);
  std::vector<unsigned char> cells(points.size() / 5, 0);
  for (std::size_t k = 0; k < cells.size(); ++k) {
    cells[k] = std::all_of(points.begin() + 5 * k, points.begin() + 5 * k + 5,
                           [](unsigned char p) { return p != 0; });
  }
  return cells;
}

// The largest rectangle of cells whose four corners are all covered, as cell indices
// [i0, i1) × [j0, j1); the histogram walk over the rows, from the south.
struct CellRect {
  int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
};
CellRect LargestCoveredCells(const Lattice& l, const std::vector<unsigned char>& covered) {
  std::vector<int> height(static_cast<std::size_t>(l.nx), 0);
  CellRect best;
  long long bestArea = 0;
  for (int j = 0; j < l.ny; ++j) {
    for (int i = 0; i < l.nx; ++i) {
      const bool cell = covered[static_cast<std::size_t>(j) * l.nx + i] != 0;
      height[static_cast<std::size_t>(i)] = cell ? height[static_cast<std::size_t>(i)] + 1 : 0;
    }
    std::vector<int> stack;  // columns of rising heights
    for (int i = 0; i <= l.nx; ++i) {
      const int h = i < l.nx ? height[static_cast<std::size_t>(i)] : 0;
      while (!stack.empty() && height[static_cast<std::size_t>(stack.back())] >= h) {
        const int top = height[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        const int left = stack.empty() ? 0 : stack.back() + 1;
        const long long cells = static_cast<long long>(top) * (i - left);
        if (cells > bestArea) {
          bestArea = cells;
          best = {left, i, j + 1 - top, j + 1};
        }
      }
      stack.push_back(i);
    }
  }
  return best;
}

double Snap(double value, double anchor, double step, bool up) {
  if (!(step > 0.0)) return value;
  const double units = (value - anchor) / step;
  return anchor + step * (up ? std::ceil(units - kSnapSlack) : std::floor(units + kSnapSlack));
}

Rect Rounded(const Rect& r, const PixelGrid& g, bool outward) {
  return {Snap(r.west, g.lonAnchor, g.lonStep, !outward),
          Snap(r.east, g.lonAnchor, g.lonStep, outward),
          Snap(r.south, g.latAnchor, g.latStep, !outward),
          Snap(r.north, g.latAnchor, g.latStep, outward)};
}

bool Overlaps(const Rect& a, const Rect& b) {
  return a.west < b.east && b.west < a.east && a.south < b.north && b.south < a.north;
}

}  // namespace

const SourceInfo& FinestSource(const std::vector<SourceInfo>& sources) {
  return *std::min_element(
      sources.begin(), sources.end(),
      [](const SourceInfo& a, const SourceInfo& b) { return a.resolution < b.resolution; });
}

PixelGrid PixelGridOf(const SourceInfo& finest, double latitude) {
  const std::array<double, 6>& g = finest.geo;
  if (finest.geographic && g[2] == 0.0 && g[4] == 0.0) {
    return {g[0], std::abs(g[1]), g[3], std::abs(g[5])};
  }
  const DegreeLengths metres = DegreeLengthsAt(latitude);
  return {0.0, finest.resolution / metres.lon, 0.0, finest.resolution / metres.lat};
}

Rect OuterBounds(const std::vector<SourceInfo>& sources) {
  Rect r = sources.front().footprint;
  for (const SourceInfo& s : sources) {
    r = {std::min(r.west, s.footprint.west), std::max(r.east, s.footprint.east),
         std::min(r.south, s.footprint.south), std::max(r.north, s.footprint.north)};
  }
  return Rounded(r, PixelGridOf(FinestSource(sources), (r.south + r.north) / 2), true);
}

Rect CoveredRect(const std::vector<SourceInfo>& sources) {
  const Rect outer = OuterBounds(sources);
  const Lattice l = MakeLattice(sources, outer, kCoverCells);
  const CellRect cells = LargestCoveredCells(l, CoveredCells(sources, l));
  const Rect found{l.Lon(cells.i0), l.Lon(cells.i1), l.Lat(cells.j0), l.Lat(cells.j1)};
  const Rect r =
      Rounded(found, PixelGridOf(FinestSource(sources), (outer.south + outer.north) / 2), false);
  if (cells.i1 <= cells.i0 || !(r.east > r.west) || !(r.north > r.south)) {
    throw ImportError(
        "The sources cover no rectangle of longitude and latitude completely: "
        "give the area in the input file, or use --bounds to take their outer "
        "bounds (" +
        AreaText(outer) + ").");
  }
  return r;
}

void CheckAreaOverlapped(const std::vector<SourceInfo>& sources, const Rect& area) {
  for (const SourceInfo& s : sources) {
    if (Overlaps(s.footprint, area)) return;
  }
  throw ImportError("No image source overlaps the area (" + AreaText(area) +
                    "); the sources lie within " + AreaText(OuterBounds(sources)) + ".");
}

void CheckAreaCovered(const std::vector<SourceInfo>& sources, const Rect& area) {
  const Lattice l = MakeLattice(sources, area, kCheckCells);
  const std::vector<unsigned char> cells = CoveredCells(sources, l);
  for (int j = 0; j < l.ny; ++j) {
    for (int i = 0; i < l.nx; ++i) {
      if (cells[static_cast<std::size_t>(j) * l.nx + i] != 0) continue;
      throw ImportError(
          "The area (" + AreaText(area) +
          ") would leave images partly empty: no source holds "
          "data at longitude " +
          FormatNumber(l.Lon(i), 1, 9) + ", latitude " + FormatNumber(l.Lat(j), 1, 9) +
          ". Correct the area, leave its four coordinates empty to have the covered area "
          "chosen, or use --bounds to leave the uncovered parts transparent.");
    }
  }
}

int ChooseImageCount(double metres, int imageSize, double resolution) {
  const double exact = metres / (static_cast<double>(imageSize) * resolution);
  const double low =
      std::clamp(std::floor(exact), 1.0, double(std::numeric_limits<int>::max() - 1));
  const auto miss = [&](double n) { return std::abs(metres / (n * imageSize) - resolution); };
  return static_cast<int>(miss(low + 1) < miss(low) ? low + 1 : low);
}

std::string AreaText(const Rect& area) {
  const auto d = [](double v) { return FormatNumber(v, 1, 9); };
  return "west " + d(area.west) + ", east " + d(area.east) + ", south " + d(area.south) +
         ", north " + d(area.north);
}

}  // namespace veltrana
