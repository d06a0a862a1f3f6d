#include "mesh/multi_image.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/parallel.h"
#include "mesh/clip_triangle.h"
#include "mesh/image_groups.h"
#include "mesh/image_lookup.h"
#include "model/run.h"

namespace veltrana {
namespace {

// How far beyond a triangle's bounding box an image is still cut. An image further away gets no
// vertex, no crossing and no corner from the cut; the margin is far above the cut's snapping
// (1e-9) and rounding.
constexpr double kBoxMargin = 1e-5;

bool MovedBySnapping(double v) {
  return v != 0.0 && std::fabs(v) <= ZeroSnapEpsilon;
}

Vertex5 ParsedVertex(const VertexRecord& r) {
  return {r.Number(kLon), r.Number(kLat), r.Number(kElevation), r.Number(kNormalX),
          r.Number(kNormalZ)};
}

// A point whose values already are what their text reads back as (parsed fields, S = T = 0).
void AppendParsed(VertexList& group, const PolygonPoint& p) {
  VertexRecord& v = group.emplace_back();
  v.SetParsed(kLon, p.x);
  v.SetParsed(kLat, p.y);
  v.SetParsed(kElevation, p.z);
  v.SetParsed(kNormalX, p.nx);
  v.SetParsed(kNormalZ, p.nz);
  v.SetParsed(kS, 0.0);
  v.SetParsed(kT, 0.0);
}

void AppendComputed(VertexList& group, const PolygonPoint& p) {
  VertexRecord& v = group.emplace_back();
  const double values[VertexFieldCount] = {p.x, p.y, p.z, p.nx, p.nz, p.s, p.t};
  for (int f = 0; f < VertexFieldCount; ++f) v.SetComputed(f, values[f]);
}

void CutIntoImage(const Vertex5 (&v)[3], const Rect& rect, XPlaneVersion version,
                  VertexList& group) {
  const int code[3] = {PointRegionCode(v[0].x, v[0].y, rect), PointRegionCode(v[1].x, v[1].y, rect),
                       PointRegionCode(v[2].x, v[2].y, rect)};
  if (detail::CutKeepsWholeTriangle(v[0], v[1], v[2], code, rect)) {
    const PolygonPoint points[3] = {ToPolygonPoint(v[0]), ToPolygonPoint(v[1]),
                                    ToPolygonPoint(v[2])};
    const Polygon o = OrderPolygonClockwise(points);
    for (const PolygonPoint& p : o) AppendParsed(group, p);
    return;
  }
  const ClipResult cut =
      ClipTriangleInsideRectangle(v[0], v[1], v[2], code[0], code[1], code[2], rect, version);
  if (cut.noPoint) return;
  const Polygon& p = cut.polygon;
  const int n = p.size();
  if (n < 3 || n > 7) return;
  for (int i = 1; i + 1 < n; ++i) {
    AppendComputed(group, p[0]);
    AppendComputed(group, p[i]);
    AppendComputed(group, p[i + 1]);
  }
}

// The images a triangle's bounding box touches, from its coordinates alone.
struct Reach {
  Rect box;  // the bounding box with the margin
  int c0, c1, r0, r1;
};

Reach ReachOf(const VertexRecord* t, const ImageLookup& lookup) {
  const double x[3] = {t[0].Number(kLon), t[1].Number(kLon), t[2].Number(kLon)};
  const double y[3] = {t[0].Number(kLat), t[1].Number(kLat), t[2].Number(kLat)};
  Reach r{};
  r.box.west = std::min({x[0], x[1], x[2]}) - kBoxMargin;
  r.box.east = std::max({x[0], x[1], x[2]}) + kBoxMargin;
  r.box.south = std::min({y[0], y[1], y[2]}) - kBoxMargin;
  r.box.north = std::max({y[0], y[1], y[2]}) + kBoxMargin;
  std::tie(r.c0, r.c1) = lookup.ColumnsMeeting(r.box.west, r.box.east);
  std::tie(r.r0, r.r1) = lookup.RowsMeeting(r.box.south, r.box.north);
  return r;
}

// Room for every image's pieces up front, so that the lists are not moved while they grow. Only
// the image's sides that pass through the triangle's box can cut it, each adding at most one
// corner: k such sides leave a piece of at most 3 + k corners, which is 1 + k fan triangles.
// (Room is only a hint: a list that needs more grows.)
void ReserveRoom(const VertexList& badTris, const ImageLookup& lookup,
                 std::vector<VertexList>& groups) {
  std::vector<std::size_t> room(groups.size(), 0);
  for (std::size_t j = 0; j < badTris.size() / 3; ++j) {
    const Reach r = ReachOf(&badTris[3 * j], lookup);
    for (int row = r.r0; row <= r.r1; ++row) {
      for (int c = r.c0; c <= r.c1; ++c) {
        const Rect& b = lookup.Bounds(c, row);
        const int sides = (b.west > r.box.west) + (b.east < r.box.east) + (b.south > r.box.south) +
                          (b.north < r.box.north);
        room[static_cast<std::size_t>(row) * lookup.Columns() + c] +=
            3 * static_cast<std::size_t>(1 + sides);
      }
    }
  }
  for (std::size_t g = 0; g < room.size(); ++g) groups[g].reserve(room[g]);
}

// Cuts triangle t into those of the images it reaches that are `worker`'s: image i belongs to
// worker i % workers.
void CutIntoWorkerImages(const VertexRecord* t, const ImageLookup& lookup, int worker, int workers,
                         XPlaneVersion version, std::vector<VertexList>& groups) {
  const Reach r = ReachOf(t, lookup);
  // The vertices are read in full only by a worker that has one of the triangle's images.
  Vertex5 v[3];
  bool read = false;
  for (int row = r.r0; row <= r.r1; ++row) {
    for (int c = r.c0; c <= r.c1; ++c) {
      const std::size_t image = static_cast<std::size_t>(row) * lookup.Columns() + c;
      if (static_cast<int>(image % workers) != worker) continue;
      if (!read) {
        v[0] = ParsedVertex(t[0]);
        v[1] = ParsedVertex(t[1]);
        v[2] = ParsedVertex(t[2]);
        read = true;
      }
      CutIntoImage(v, lookup.Bounds(c, row), version, groups[image]);
    }
  }
}

}  // namespace

namespace detail {

bool CutKeepsWholeTriangle(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                           const int code[3], const Rect& rect) {
  if (code[0] != kInsideCode || code[1] != kInsideCode || code[2] != kInsideCode) return false;
  // With every coordinate as given, an edge between two strictly inside points cannot properly
  // cross an axis-parallel side: the sign and size tests of the crossing are exact there.
  const double values[10] = {v1.x, v1.y,      v2.x,      v2.y,       v3.x,
                             v3.y, rect.west, rect.east, rect.south, rect.north};
  for (double value : values) {
    if (MovedBySnapping(value)) return false;
  }
  if (v1.z == NoPoint || v2.z == NoPoint || v3.z == NoPoint) return false;
  if ((v1.x == v2.x && v1.y == v2.y) || (v1.x == v3.x && v1.y == v3.y) ||
      (v2.x == v3.x && v2.y == v3.y)) {
    return false;
  }
  const Point2 corners[4] = {{rect.west, rect.south},
                             {rect.west, rect.north},
                             {rect.east, rect.south},
                             {rect.east, rect.north}};
  for (const Point2& c : corners) {
    if (PointInTriangle(PositionOf(v1), PositionOf(v2), PositionOf(v3), c)) return false;
  }
  return true;
}

}  // namespace detail

void CorrectMultiImageTriangles(Run& run) {
  MeshRecords& mesh = run.mesh;
  if (mesh.BadTris.empty()) return;

  const std::string tile = run.TileNumberText();
  const ImageGrid& grid = run.grid;
  const long long imageCount = static_cast<long long>(grid.LonImages) * grid.LatImages;
  run.report.Log("Correcting multi-image triangles within DSF " + tile, true);
  run.report.ResetProgress(0, static_cast<int>(imageCount), 1);

  const ImageLookup lookup(grid);
  const long long images = static_cast<long long>(lookup.Columns()) * lookup.Rows();
  mesh.NewGoodTris.assign(static_cast<std::size_t>(images), {});
  const std::size_t triangles = mesh.BadTris.size() / 3;
  const XPlaneVersion version = run.job.Version;

  ReserveRoom(mesh.BadTris, lookup, mesh.NewGoodTris);

  // The work runs triangle by triangle; the bar still takes one step per image, spread evenly.
  // The images are shared out among the workers, each cutting every triangle into its own
  // images only, so every image's list comes out as one worker alone would make it.
  ProgressTicker ticker(run.report, run.flags.Workers,
                        static_cast<long long>(triangles) * run.flags.Workers, images);
  RunWorkers(run.flags.Workers, [&](int worker, int workers) {
    for (std::size_t j = 0; j < triangles; ++j) {
      if (run.cancel) break;  // the run ends after this stage
      CutIntoWorkerImages(&mesh.BadTris[3 * j], lookup, worker, workers, version, mesh.NewGoodTris);
      ticker.Done(worker, static_cast<long long>(j + 1));
    }
  });
  ticker.Finish();

  // Only an AC3D run shows the triangles again; an X-Plane run lets them go now, before the
  // stages that add to the tile's memory.
  if (run.flags.mode == RunMode::XPlane || run.flags.mode == RunMode::Batch) {
    mesh.BadTris = VertexList();
  }

  if (run.flags.DebugOutputMode) {
    WriteImageGroupsFile("dbg_newgoodtris" + tile + ".txt", mesh.NewGoodTris, grid,
                         run.DsfTextLines);
  }
}

}  // namespace veltrana
