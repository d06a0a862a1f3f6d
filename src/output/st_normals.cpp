#include "output/st_normals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/parallel.h"
#include "mesh/cell_index.h"
#include "mesh/image_groups.h"
#include "mesh/image_lookup.h"
#include "mesh/position_table.h"
#include "model/run.h"

namespace veltrana {
namespace {

// Side of the cells of the position index: ten times the tolerance, so a vertex within the
// tolerance of a position lies in its cell or in one of the eight around it.
constexpr double kCellSize = 10 * CoordinateTolerance;

std::int64_t Cell(double v) {
  return static_cast<std::int64_t>(std::floor(v / kCellSize));
}

bool SameText(const VertexRecord& a, const VertexRecord& b, int field, const DsfText& text) {
  if (a.Form(field) == FieldForm::Computed && b.Form(field) == FieldForm::Computed) {
    // A computed field's number reads back from its text and back again, sign of zero included.
    return std::bit_cast<std::uint64_t>(a.Raw(field)) == std::bit_cast<std::uint64_t>(b.Raw(field));
  }
  return a.Text(field, text) == b.Text(field, text);
}

Point3 Unit(double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0) return {0.0, 0.0, 0.0};
  return {x / length, y / length, z / length};
}

std::uint64_t Key(std::int64_t v) {
  return std::bit_cast<std::uint64_t>(v);
}

// The cells of the normal searches' starts. A row is wanted when its cell or one of the eight
// around it holds a start. The starts' own cells go in a table; one bit per cell hash, set for
// the cells around every start, turns away at once most rows, which are far from all of them.
class StartCells {
 public:
  explicit StartCells(std::size_t starts) : cells_(starts), maybeWanted_(std::size_t{1} << 24) {}

  void Add(const VertexRecord& v) {
    const std::int64_t cx = Cell(v.Number(kLon));
    const std::int64_t cy = Cell(v.Number(kLat));
    cells_.Insert(Key(cx), Key(cy));
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) maybeWanted_[Bit(cx + dx, cy + dy)] = true;
    }
  }

  // Whether cell (cx, cy) or one of the eight around it holds a start.
  bool Near(std::int64_t cx, std::int64_t cy) const {
    if (!maybeWanted_[Bit(cx, cy)]) return false;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        if (cells_.Find(Key(cx + dx), Key(cy + dy)) != PositionTable::kAbsent) return true;
      }
    }
    return false;
  }

 private:
  static std::size_t Bit(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                                     static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full) >>
                                    40);
  }

  PositionTable cells_;
  std::vector<bool> maybeWanted_;
};

// The vertex rows of FinalGoodTris that a normal search can meet, by cell of their position,
// rows of a cell in list order. Searches start only at rows whose normal is missing, and look
// at the cell of the row and the eight around it, so only rows in those cells are kept.
class NormalSearch {
 public:
  // `alsoFor`: a vertex to search from whether or not its normal is missing.
  NormalSearch(MeshRecords& mesh, const ImageLookup& lookup, int workerCount,
               const VertexRecord* alsoFor = nullptr)
      : groups_(mesh.FinalGoodTris), lookup_(lookup) {
    // The lists are read on several workers, each a run of groups; what they find is then taken
    // in list order, so the result is the same for any number of workers.
    const std::size_t groupCount = groups_.size();
    const int workers = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(std::max(workerCount, 1)), std::max<std::size_t>(groupCount, 1)));
    const auto groupsOf = [groupCount](int w, int count) {
      return std::pair<std::size_t, std::size_t>(
          groupCount * static_cast<std::size_t>(w) / static_cast<std::size_t>(count),
          groupCount * static_cast<std::size_t>(w + 1) / static_cast<std::size_t>(count));
    };

    // The rows whose normal is missing: searches start there.
    std::vector<std::vector<const VertexRecord*>> missing(static_cast<std::size_t>(workers));
    RunWorkers(workers, [&](int w, int count) {
      const auto [first, last] = groupsOf(w, count);
      for (std::size_t g = first; g < last; ++g) {
        for (const VertexRecord& v : groups_[g]) {
          if (v.Number(kNormalX) == NoPoint || v.Number(kNormalZ) == NoPoint) {
            missing[static_cast<std::size_t>(w)].push_back(&v);
          }
        }
      }
    });

    std::size_t starts = alsoFor != nullptr ? 1 : 0;
    for (const auto& rows : missing) starts += rows.size();
    StartCells startCells(starts);
    if (alsoFor != nullptr) startCells.Add(*alsoFor);
    for (const auto& rows : missing) {
      for (const VertexRecord* v : rows) startCells.Add(*v);
    }

    // The rows in wanted cells.
    struct Kept {
      RowRef ref;
      std::int64_t cx, cy;
    };
    std::vector<std::vector<Kept>> kept(static_cast<std::size_t>(workers));
    RunWorkers(workers, [&](int w, int count) {
      const auto [first, last] = groupsOf(w, count);
      for (std::size_t g = first; g < last; ++g) {
        for (std::uint32_t i = 0; i < groups_[g].size(); ++i) {
          const VertexRecord& v = groups_[g][i];
          const std::int64_t cx = Cell(v.Number(kLon));
          const std::int64_t cy = Cell(v.Number(kLat));
          if (!startCells.Near(cx, cy)) continue;
          kept[static_cast<std::size_t>(w)].push_back({{static_cast<std::uint32_t>(g), i}, cx, cy});
        }
      }
    });
    for (const auto& rows : kept) {
      for (const Kept& k : rows) cells_.Add(Key(k.cx), Key(k.cy), k.ref);
    }
  }

  // Calls f for every row, over all images, whose longitude and latitude texts equal v's.
  template <typename F>
  void ForEachAtSamePosition(const VertexRecord& v, const DsfText& text, F f) {
    const VertexRecord key = v;
    cells_.ForEach(Key(Cell(key.Number(kLon))), Key(Cell(key.Number(kLat))), [&](RowRef ref) {
      VertexRecord& row = groups_[ref.group][ref.row];
      if (SameText(row, key, kLon, text) && SameText(row, key, kLat, text)) f(row);
    });
  }

  VertexNormal Compute(Run& run, std::size_t vertexRow, int column, int row) {
    const VertexRecord& vertex =
        groups_[static_cast<std::size_t>(row) * lookup_.Columns() + column][vertexRow];
    const std::vector<Found> found = TrianglesAt(vertex, column, row);
    double sumX = 0.0;
    double sumZ = 0.0;
    for (const Found& f : found) {
      const VertexRecord* t = FirstRow(f);
      const Point3 n = FaceNormal(t[0], t[1], t[2]);
      sumX += n.x;
      sumZ += n.z;
    }
    VertexNormal result;
    if (!found.empty()) {
      result.x = sumX / static_cast<double>(found.size());
      result.z = sumZ / static_cast<double>(found.size());
    }
    if (run.flags.DebugOutputMode) AppendDebugText(run, vertex, found, result);
    return result;
  }

 private:
  struct RowRef {
    std::uint32_t group;
    std::uint32_t row;
  };

  // A triangle of an image's group: its column, row and place in the group.
  struct Found {
    int c, r;
    std::uint32_t triangle;
    auto operator<=>(const Found&) const = default;
  };

  // The images a search looks at: [colStart, colStart + colCount) × [rowStart, rowStart +
  // rowCount).
  struct ImageSpan {
    int colStart, colCount, rowStart, rowCount;
    bool Holds(int c, int r) const {
      return c >= colStart && c < colStart + colCount && r >= rowStart && r < rowStart + rowCount;
    }
  };

  const VertexRecord* FirstRow(const Found& f) const {
    return &groups_[static_cast<std::size_t>(f.r) * lookup_.Columns() + f.c][3 * f.triangle];
  }

  // Image (column, row), and beside it the image across an edge shared with a neighbouring
  // image when the vertex at (x0, y0) lies on that edge.
  ImageSpan ImagesAround(double x0, double y0, int column, int row) const {
    const Rect& b = lookup_.Bounds(column, row);
    ImageSpan span{column, 1, row, 1};
    if (std::fabs(x0 - b.west) < CoordinateTolerance && column - 1 >= 0) {
      span.colStart = column - 1;
      span.colCount = 2;
    }
    if (std::fabs(x0 - b.east) < CoordinateTolerance && column + 1 <= lookup_.Columns() - 1) {
      span.colCount = 2;
    }
    if (std::fabs(y0 - b.south) < CoordinateTolerance && row - 1 >= 0) {
      span.rowStart = row - 1;
      span.rowCount = 2;
    }
    if (std::fabs(y0 - b.north) < CoordinateTolerance && row + 1 <= lookup_.Rows() - 1) {
      span.rowCount = 2;
    }
    return span;
  }

  // The triangles of those images with a vertex at the vertex's position, in the order of the
  // plain search: columns outer, rows inner, triangles in list order.
  std::vector<Found> TrianglesAt(const VertexRecord& vertex, int column, int row) const {
    const int columns = lookup_.Columns();
    const double x0 = vertex.Number(kLon);
    const double y0 = vertex.Number(kLat);
    const ImageSpan span = ImagesAround(x0, y0, column, row);
    std::vector<Found> found;
    const std::int64_t cx = Cell(x0);
    const std::int64_t cy = Cell(y0);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        cells_.ForEach(Key(cx + dx), Key(cy + dy), [&](RowRef ref) {
          const int c = static_cast<int>(ref.group % columns);
          const int r = static_cast<int>(ref.group / columns);
          if (!span.Holds(c, r)) return;
          const VertexList& group = groups_[ref.group];
          const std::uint32_t triangle = ref.row / 3;
          if (3 * triangle + 2 >= group.size()) return;
          const VertexRecord& v = group[ref.row];
          if (std::fabs(v.Number(kLon) - x0) < CoordinateTolerance &&
              std::fabs(v.Number(kLat) - y0) < CoordinateTolerance) {
            found.push_back({c, r, triangle});
          }
        });
      }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }

  // The search written out for the debug file: the vertex, its triangles and the normal.
  void AppendDebugText(Run& run, const VertexRecord& vertex, const std::vector<Found>& found,
                       const VertexNormal& result) const {
    const DsfText& L = run.DsfTextLines;
    std::string& out = run.mesh.TriArrayDebugText;
    out += "Vertex = ";
    for (int f = kLon; f <= kNormalZ; ++f) {
      if (f > kLon) out += "   ";
      out += vertex.Text(f, L);
    }
    out += "\r\nNumTris = " + FormatNumber(static_cast<double>(found.size()), 1, 0) + "\r\n";
    for (const Found& f : found) {
      const VertexRecord* t = FirstRow(f);
      for (int k = 0; k < 3; ++k) out += JoinFields(t[k], kLon, kNormalZ, L) + "\r\n";
    }
    out += "Norms =    X: " + FormatNumber(result.x, NumberWidth, NumberDecimals) +
           "    Z:" + FormatNumber(result.z, NumberWidth, NumberDecimals) + "\r\n";
  }

  std::vector<VertexList>& groups_;
  const ImageLookup& lookup_;
  CellIndex<RowRef> cells_;
};

// Gives every vertex of image (c, r)'s group whose normal is missing the normal searched from it,
// and with it every row at its position. The search is built at the first missing normal.
void FillMissingNormals(Run& run, const ImageLookup& lookup, std::optional<NormalSearch>& search,
                        int c, int r) {
  VertexList& group = run.mesh.FinalGoodTris[static_cast<std::size_t>(r) * lookup.Columns() + c];
  for (std::size_t i = 0; i < group.size(); ++i) {
    const VertexRecord& v = group[i];
    if (v.Number(kNormalX) != NoPoint && v.Number(kNormalZ) != NoPoint) continue;
    if (!search) search.emplace(run.mesh, lookup, run.flags.Workers);
    const VertexNormal n = search->Compute(run, i, c, r);
    search->ForEachAtSamePosition(v, run.DsfTextLines, [&](VertexRecord& row) {
      row.SetComputed(kNormalX, n.x);
      row.SetComputed(kNormalZ, n.z);
    });
  }
}

}  // namespace

Point3 FaceNormal(const VertexRecord& p1, const VertexRecord& p2, const VertexRecord& p3) {
  const auto metres = [](const VertexRecord& p) {
    const double lon = p.Number(kLon);
    const double lat = p.Number(kLat);
    return Point3{lon * MetresPerDegree * std::cos(lat * std::numbers::pi / 180),
                  p.Number(kElevation), -lat * MetresPerDegree};
  };
  const Point3 m1 = metres(p1);
  const Point3 m2 = metres(p2);
  const Point3 m3 = metres(p3);
  const Point3 a = Unit(m3.x - m1.x, m3.y - m1.y, m3.z - m1.z);
  const Point3 b = Unit(m2.x - m1.x, m2.y - m1.y, m2.z - m1.z);
  return Unit(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

VertexNormal ComputeVertexNormal(Run& run, std::size_t vertexRow, int column, int row) {
  const ImageLookup lookup(run.grid);
  const VertexRecord& vertex =
      run.mesh.FinalGoodTris.at(static_cast<std::size_t>(row) * lookup.Columns() + column)
          .at(vertexRow);
  NormalSearch search(run.mesh, lookup, run.flags.Workers, &vertex);
  return search.Compute(run, vertexRow, column, row);
}

void SetSTCoordinatesAndNormals(Run& run) {
  MeshRecords& mesh = run.mesh;
  std::vector<VertexList>& groups = mesh.FinalGoodTris;
  if (groups.empty()) return;

  const std::string tile = run.TileNumberText();
  const ImageGrid& grid = run.grid;
  run.report.Log("Setting ST coordinates and vertex normals for DSF " + tile, true);
  run.report.ResetProgress(1, grid.LonImages * grid.LatImages - 1, 1);

  const ImageLookup lookup(grid);
  const std::size_t images = std::min(groups.size(), static_cast<std::size_t>(lookup.Columns()) *
                                                         static_cast<std::size_t>(lookup.Rows()));
  // S and T depend on the vertex and its image alone, so the images are shared out.
  RunWorkers(run.flags.Workers, [&](int w, int count) {
    for (std::size_t g = static_cast<std::size_t>(w); g < images && !run.cancel;
         g += static_cast<std::size_t>(count)) {
      const Rect& b =
          lookup.Bounds(static_cast<int>(g % static_cast<std::size_t>(lookup.Columns())),
                        static_cast<int>(g / static_cast<std::size_t>(lookup.Columns())));
      for (VertexRecord& v : groups[g]) {
        double s = (v.Number(kLon) - b.west) / (b.east - b.west);
        double t = (v.Number(kLat) - b.south) / (b.north - b.south);
        if (!(s >= 0)) s = 0;
        if (s > 1) s = 1;
        if (!(t >= 0)) t = 0;
        if (t > 1) t = 1;
        v.SetComputed(kS, s);
        v.SetComputed(kT, t);
      }
    }
  });

  // A normal found for one vertex is given to every row at its position, so the searches run in
  // list order.
  const bool normals = run.flags.mode == RunMode::XPlane || run.flags.mode == RunMode::Batch;
  std::optional<NormalSearch> search;  // built at the first missing normal
  for (int r = 0; r < lookup.Rows(); ++r) {
    for (int c = 0; c < lookup.Columns(); ++c) {
      if (run.cancel) return;  // the run ends after this stage
      const std::size_t g = static_cast<std::size_t>(r) * lookup.Columns() + c;
      if (normals && g < groups.size()) {
        FillMissingNormals(run, lookup, search, c, r);
      }
      run.report.StepProgress();
    }
  }

  if (run.flags.DebugOutputMode) {
    WriteImageGroupsFile("dbg_finalgoodtriswithSTnorms" + tile + ".txt", groups, grid,
                         run.DsfTextLines);
  }
}

}  // namespace veltrana
