#include "mesh/final_triangles.h"

#include <algorithm>
#include <cmath>

#include "base/parallel.h"
#include "mesh/cell_index.h"
#include "mesh/geometry.h"
#include "mesh/image_groups.h"
#include "mesh/image_lookup.h"
#include "mesh/position_table.h"
#include "model/run.h"

namespace veltrana {
namespace {

// Per image (index row × columns + column), the GoodTris triangles it holds, by their first row.
// A triangle belongs to the image that holds its three points strictly inside; image interiors do
// not overlap, so there is at most one.
std::vector<std::vector<std::uint32_t>> GoodTrisByImage(const VertexList& goodTris,
                                                        const ImageLookup& lookup) {
  std::vector<std::vector<std::uint32_t>> goodIn(static_cast<std::size_t>(lookup.Columns()) *
                                                 lookup.Rows());
  for (std::size_t t = 0; t + 2 < goodTris.size(); t += 3) {
    const VertexRecord* p = &goodTris[t];
    const double x[3] = {p[0].Number(kLon), p[1].Number(kLon), p[2].Number(kLon)};
    const double y[3] = {p[0].Number(kLat), p[1].Number(kLat), p[2].Number(kLat)};
    const auto [c0, c1] =
        lookup.ColumnsMeeting(std::min({x[0], x[1], x[2]}), std::max({x[0], x[1], x[2]}));
    const auto [r0, r1] =
        lookup.RowsMeeting(std::min({y[0], y[1], y[2]}), std::max({y[0], y[1], y[2]}));
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        const Rect& b = lookup.Bounds(c, r);
        if (PointRegionCode(x[0], y[0], b) == kInsideCode &&
            PointRegionCode(x[1], y[1], b) == kInsideCode &&
            PointRegionCode(x[2], y[2], b) == kInsideCode) {
          goodIn[static_cast<std::size_t>(r) * lookup.Columns() + c].push_back(
              static_cast<std::uint32_t>(t));
        }
      }
    }
  }
  return goodIn;
}

long long ProgressSpacing(std::size_t entries) {
  return std::max<long long>(1, std::llround(std::nearbyint(static_cast<double>(entries) / 100)));
}

}  // namespace

void CreateFinalTriangles(Run& run) {
  MeshRecords& mesh = run.mesh;
  if (mesh.GoodTris.empty() && mesh.NewGoodTris.empty()) return;

  const std::string tile = run.TileNumberText();
  const ImageGrid& grid = run.grid;
  run.report.Log("Creating final triangles for DSF " + tile, true);
  run.report.ResetProgress(0, grid.LonImages * grid.LatImages, 1);

  const ImageLookup lookup(grid);
  const std::size_t images = static_cast<std::size_t>(lookup.Columns()) * lookup.Rows();

  const std::vector<std::vector<std::uint32_t>> goodIn = GoodTrisByImage(mesh.GoodTris, lookup);

  // Only an AC3D run reads the cut pieces again; an X-Plane run hands them over whole.
  const bool handOver = run.flags.mode == RunMode::XPlane || run.flags.mode == RunMode::Batch;
  mesh.FinalGoodTris.assign(images, {});
  for (std::size_t g = 0; g < images; ++g) {
    if (run.cancel) return;  // the run ends after this stage
    VertexList& group = mesh.FinalGoodTris[g];
    VertexList* pieces = g < mesh.NewGoodTris.size() ? &mesh.NewGoodTris[g] : nullptr;
    if (handOver && pieces != nullptr && goodIn[g].empty()) {
      group = std::move(*pieces);
      pieces->clear();
      run.report.StepProgress();
      continue;
    }
    group.reserve(goodIn[g].size() * 3 + (pieces ? pieces->size() : 0));
    for (std::uint32_t t : goodIn[g]) {
      group.insert(group.end(), mesh.GoodTris.begin() + t, mesh.GoodTris.begin() + t + 3);
    }
    if (pieces) group.insert(group.end(), pieces->begin(), pieces->end());
    run.report.StepProgress();
  }

  if (run.flags.DebugOutputMode) {
    WriteImageGroupsFile("dbg_finalgoodtris" + tile + ".txt", mesh.FinalGoodTris, grid,
                         run.DsfTextLines);
  }
}

namespace {

std::uint32_t PositionId(PositionTable& table, const VertexRecord& v) {
  return table.Insert(PositionTable::NumberKey(v.Number(kLon)),
                      PositionTable::NumberKey(v.Number(kLat)));
}

std::uint32_t FindPosition(const PositionTable& table, const VertexRecord& v) {
  return table.Find(PositionTable::NumberKey(v.Number(kLon)),
                    PositionTable::NumberKey(v.Number(kLat)));
}

// Without debug lines only the end state and the progress steps show, so one pass does: each row
// takes the elevation of the first row at its position when the numbers differ, and so does each
// GoodEdgeTris point whose position occurs in the list. Positions never meet across shards, so
// each worker takes the positions of its own shard, in list order.
void ResolveQuietly(Run& run, long long s, std::size_t rowCount) {
  MeshRecords& mesh = run.mesh;
  const auto shardOf = [](const VertexRecord& v, int count) {
    const std::uint64_t h = PositionTable::NumberKey(v.Number(kLon)) * 0x9E3779B97F4A7C15ull ^
                            PositionTable::NumberKey(v.Number(kLat)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<int>((h >> 32) % static_cast<std::uint64_t>(count));
  };
  const long long entries = static_cast<long long>(mesh.FinalGoodTris.size() + rowCount);
  ProgressTicker ticker(run.report, run.flags.Workers, entries * run.flags.Workers,
                        (entries + s - 1) / s);
  RunWorkers(run.flags.Workers, [&](int w, int count) {
    PositionTable positions(rowCount / 4 / static_cast<std::size_t>(count));
    std::vector<const VertexRecord*> first;
    first.reserve(rowCount / 4 / static_cast<std::size_t>(count));
    long long a = 0;
    for (auto& group : mesh.FinalGoodTris) {
      if (run.cancel) break;  // the run ends after this stage
      ticker.Done(w, ++a);    // the header entry
      for (VertexRecord& v : group) {
        if (shardOf(v, count) == w) {
          const std::uint32_t id = PositionId(positions, v);
          if (id == first.size()) {
            first.push_back(&v);
          } else if (v.Number(kElevation) != first[id]->Number(kElevation)) {
            v.CopyField(kElevation, *first[id]);
          }
        }
        ticker.Done(w, ++a);
      }
    }
    for (auto& record : mesh.GoodEdgeTris) {
      for (VertexRecord& v : record) {
        if (shardOf(v, count) != w) continue;
        const std::uint32_t id = FindPosition(positions, v);
        if (id != PositionTable::kAbsent && v.Number(kElevation) != first[id]->Number(kElevation)) {
          v.CopyField(kElevation, *first[id]);
        }
      }
    }
  });
  ticker.Finish();
}

// With debug lines the order shows too: the first row at a position reports every later copy it
// changes, in list order, then the GoodEdgeTris points, in record and slot order.
void ResolveWithDebugLines(Run& run, long long s, std::size_t rowCount) {
  MeshRecords& mesh = run.mesh;
  auto& groups = mesh.FinalGoodTris;
  const auto keys = [](const VertexRecord& v) {
    return std::pair{PositionTable::NumberKey(v.Number(kLon)),
                     PositionTable::NumberKey(v.Number(kLat))};
  };
  // The rows by position, in list order, and the GoodEdgeTris points at those positions.
  CellIndex<VertexRecord*> rows(rowCount / 4);
  for (auto& group : groups) {
    for (VertexRecord& v : group) {
      const auto [lon, lat] = keys(v);
      rows.Add(lon, lat, &v);
    }
  }
  CellIndex<VertexRecord*> edgePoints;
  for (auto& record : mesh.GoodEdgeTris) {
    for (VertexRecord& v : record) {
      const auto [lon, lat] = keys(v);
      if (rows.Find(lon, lat) != PositionTable::kAbsent) edgePoints.Add(lon, lat, &v);
    }
  }

  const DsfText& L = run.DsfTextLines;
  const auto resolve = [&](const VertexRecord& a, VertexRecord& later, const char* what) {
    if (later.Number(kElevation) == a.Number(kElevation)) return;
    run.report.Log(std::string("DEBUG:   Resolved ") + what + " ==> " + a.Text(kLon, L) + " " +
                       a.Text(kLat, L) + " ==> " + a.Text(kElevation, L) +
                       " <== " + later.Text(kElevation, L),
                   true);
    later.CopyField(kElevation, a);
  };
  // Positions were numbered in the order their first rows come, so the next position's first row
  // is the next one to start a chain.
  const auto resolveCopies = [&](std::uint32_t first) {
    const VertexRecord& A = *rows[first];
    for (std::uint32_t j = rows.Next(first); j != rows.kEnd; j = rows.Next(j)) {
      resolve(A, *rows[j], "FinalGoodTri");
    }
    const auto [lon, lat] = keys(A);
    edgePoints.ForEach(lon, lat, [&](VertexRecord* p) { resolve(A, *p, "GoodEdgeTri"); });
  };
  long long a = 0;
  std::uint32_t e = 0;
  std::uint32_t id = 0;
  for (const auto& group : groups) {
    if (run.cancel) return;                       // the run ends after this stage
    if (a++ % s == 0) run.report.StepProgress();  // the header entry
    for (std::size_t i = 0; i < group.size(); ++i, ++e) {
      if (id < rows.KeyCount() && rows.First(id) == e) {
        ++id;
        resolveCopies(e);
      }
      if (a++ % s == 0) run.report.StepProgress();
    }
  }
}

}  // namespace

void ResolveElevations(Run& run) {
  run.report.Log("Resolving Elevations", true);
  std::vector<VertexList>& groups = run.mesh.FinalGoodTris;
  if (groups.empty()) return;
  run.report.ResetProgress(0, 99, 1);

  std::size_t rowCount = 0;
  for (const auto& group : groups) rowCount += group.size();
  const long long s = ProgressSpacing(groups.size() + rowCount);  // header entries count too
  // Each row passes its elevation to the later copies of its position before they are visited,
  // so only the first row at a position ever changes anything.
  if (run.flags.DebugOutputMode) {
    ResolveWithDebugLines(run, s, rowCount);
  } else {
    ResolveQuietly(run, s, rowCount);
  }
}

}  // namespace veltrana
