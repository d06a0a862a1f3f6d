#include "mesh/multi_image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <tuple>

#include "base/number_text.h"
#include "base/parallel.h"
#include "mesh/clip_triangle.h"
#include "mesh/image_groups.h"
#include "mesh/image_lookup.h"
#include "model/run.h"
#include "platform/large_blocks.h"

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
  int order[kPolygonCapacity];
  const int count = detail::FanOrder(p, order);
  for (int i = 1; i + 1 < count; ++i) {
    AppendComputed(group, p[order[0]]);
    AppendComputed(group, p[order[i]]);
    AppendComputed(group, p[order[i + 1]]);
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

namespace {

__extension__ using Wide = __int128;

// A position as its text reads back, in units of the last decimal: exact integers.
struct TextPosition {
  long long x = 0;
  long long y = 0;
  bool operator==(const TextPosition&) const = default;
};

TextPosition TextPositionOf(const PolygonPoint& p) {
  const auto units = [](double v) {
    return std::llround(ParseNumber(FormatNumber(v, NumberWidth, NumberDecimals)) *
                        PowerOfTen(NumberDecimals));
  };
  return {units(p.x), units(p.y)};
}

// Twice the signed area of a, b, c in text units, exactly: negative clockwise.
Wide TextArea(const TextPosition& a, const TextPosition& b, const TextPosition& c) {
  return static_cast<Wide>(b.x - a.x) * (c.y - a.y) - static_cast<Wide>(b.y - a.y) * (c.x - a.x);
}

// How far a triangle's doubled area may move when its points are written: each point moves by
// at most half a unit of the last decimal in each coordinate. A triangle further from flat than
// this keeps its turn in text, so only the near-flat few are written out to decide.
bool SafelyClockwise(const PolygonPoint& a, const PolygonPoint& b, const PolygonPoint& c) {
  const Point2 pa = PositionOf(a), pb = PositionOf(b), pc = PositionOf(c);
  const double lengths =
      std::hypot(pb.x - pa.x, pb.y - pa.y) + std::hypot(pc.x - pa.x, pc.y - pa.y);
  return TwiceSignedArea(pa, pb, pc) < -4.0 * ZeroSnapEpsilon * (lengths + 1.0);
}

// Whether every triangle of the fan from point `apex` of `order` turns clockwise in text, or has
// two points that the text makes one (no area, no T-junction). A flat triangle with three distinct
// points puts its middle point inside an edge of the next triangle; one that turns the other way
// folds over its neighbours.
bool FanSoundInText(const TextPosition* points, const int* order, int n, int apex) {
  for (int i = 1; i + 1 < n; ++i) {
    const TextPosition& a = points[order[apex]];
    const TextPosition& b = points[order[(apex + i) % n]];
    const TextPosition& c = points[order[(apex + i + 1) % n]];
    if (a == b || a == c || b == c) continue;
    if (TextArea(a, b, c) >= 0) return false;
  }
  return true;
}

// The distinct text positions of `points` ordered clockwise exactly, from the easternmost (the
// northernmost of those); indices into `points`, their count returned.
int ClockwiseInText(const TextPosition* points, int n, int* order) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    bool seen = false;
    for (int k = 0; k < count; ++k) seen = seen || points[order[k]] == points[i];
    if (!seen) order[count++] = i;
  }
  // Angles around the mean point (scaled by the count, to stay in integers): clockwise is
  // decreasing angle, taken from the half-plane and then the turn between two directions.
  long long sx = 0, sy = 0;
  for (int k = 0; k < count; ++k) {
    sx += points[order[k]].x;
    sy += points[order[k]].y;
  }
  const auto direction = [&](int i) {
    return TextPosition{points[i].x * count - sx, points[i].y * count - sy};
  };
  const auto upper = [](const TextPosition& d) { return d.y > 0 || (d.y == 0 && d.x > 0); };
  std::sort(order, order + count, [&](int i, int j) {
    const TextPosition di = direction(i), dj = direction(j);
    if (upper(di) != upper(dj)) return !upper(di);  // the lower half (larger angles) first
    return static_cast<Wide>(di.x) * dj.y - static_cast<Wide>(di.y) * dj.x < 0;
  });
  const int* east = std::max_element(order, order + count, [&](int i, int j) {
    return std::tie(points[i].x, points[i].y) < std::tie(points[j].x, points[j].y);
  });
  std::rotate(order, order + (east - order), order + count);
  return count;
}

}  // namespace

int FanOrder(const Polygon& polygon, int* order) {
  const int n = polygon.size();
  for (int i = 0; i < n; ++i) order[i] = i;
  bool sound = true;
  for (int i = 1; i + 1 < n && sound; ++i) {
    sound = SafelyClockwise(polygon[0], polygon[i], polygon[i + 1]);
  }
  if (sound) return n;
  TextPosition text[kPolygonCapacity];
  for (int i = 0; i < n; ++i) text[i] = TextPositionOf(polygon[i]);
  if (FanSoundInText(text, order, n, 0)) return n;
  // The order the numbers gave is wrong once written (points a unit of the last decimal off one
  // line): take the exact order of the text, from a point whose fan lies flat nowhere.
  int exact[kPolygonCapacity];
  const int count = ClockwiseInText(text, n, exact);
  for (int apex = 0; apex < count; ++apex) {
    if (!FanSoundInText(text, exact, count, apex)) continue;
    for (int i = 0; i < count; ++i) order[i] = exact[(apex + i) % count];
    return count;
  }
  return n;  // no fan can do better: keep the cut's own
}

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

  // Only an AC3D run shows the triangles again; an X-Plane run lets them go: the front of the list
  // as soon as every worker has cut past it (when it is one large block), the rest at the end.
  // The pieces and the list are then never held whole together.
  const bool drop = run.flags.mode == RunMode::XPlane || run.flags.mode == RunMode::Batch;
  const bool release = drop && LargeBlocksAreLazy() &&
                       mesh.BadTris.capacity() * sizeof(VertexRecord) >= LargeBlockThreshold;
  constexpr std::size_t kReleaseEvery = 8192;  // triangles, 1.5 MiB of vertices
  std::vector<std::atomic<std::size_t>> passed(
      static_cast<std::size_t>(std::max(run.flags.Workers, 1)));
  char* const listStart = reinterpret_cast<char*>(mesh.BadTris.data());
  char* released = listStart;  // the list is given back up to here; worker 0's alone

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
      if (!release || (j + 1) % kReleaseEvery != 0) continue;
      // Triangles before j + 1 are never read again by this worker.
      passed[static_cast<std::size_t>(worker)].store(j + 1, std::memory_order_release);
      if (worker != 0) continue;
      std::size_t behind = j + 1;
      for (const auto& p : passed) behind = std::min(behind, p.load(std::memory_order_acquire));
      released = ReleaseLargeBlockSpans(released, listStart + behind * 3 * sizeof(VertexRecord));
    }
  });
  ticker.Finish();
  if (drop) mesh.BadTris = VertexList();

  if (run.flags.DebugOutputMode) {
    WriteImageGroupsFile("dbg_newgoodtris" + tile + ".txt", mesh.NewGoodTris, grid,
                         run.DsfTextLines);
  }
}

}  // namespace veltrana
