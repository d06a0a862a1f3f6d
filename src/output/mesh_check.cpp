#include "output/mesh_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/number_text.h"
#include "base/parallel.h"
#include "mesh/grid_lines.h"
#include "mesh/t_junctions.h"
#include "model/run.h"
#include "output/new_patches.h"

namespace veltrana {

namespace {

std::string AreaText(double sourceArea, double newArea) {
  const double difference = newArea - sourceArea;
  if (std::fabs(difference) <= 1e-9 * std::fabs(sourceArea)) {
    return "the new terrain covers the same area as the source (" + FormatNumber(sourceArea, 1, 9) +
           " square degrees)";
  }
  return "the new terrain covers " + FormatNumber(newArea, 1, 9) + " square degrees, the source " +
         FormatNumber(sourceArea, 1, 9) + "; they differ by " + FormatNumber(difference, 1, 12) +
         " square degrees (a hole or an overlap)";
}

std::string TJunctionText(const TJunctionCheck& t) {
  if (t.added == 0) return "no T-junctions added";
  const auto count = [](std::size_t n) { return FormatNumber(static_cast<double>(n), 1, 0); };
  return "T-junctions: " + count(t.source) + " in the source, " + count(t.fresh) +
         " in the new text, " + count(t.added) + " added, the first at " +
         FormatNumber(t.firstAdded.x, 1, 9) + " " + FormatNumber(t.firstAdded.y, 1, 9);
}

// The same T-junction: its vertex and its edge, either way round.
std::array<double, 6> KeyOf(const TJunction& j) {
  const bool ab = std::tie(j.a.x, j.a.y) < std::tie(j.b.x, j.b.y);
  const Point2 lo = ab ? j.a : j.b;
  const Point2 hi = ab ? j.b : j.a;
  return {j.at.x, j.at.y, lo.x, lo.y, hi.x, hi.y};
}

// Where the two texts can differ: the area and every source triangle the new text leaves out
// (the pieces and the new patches lie within those). A T-junction one text has and the other has
// not lies on an edge of a triangle that meets this box, so only such triangles are searched.
Rect ChangedBox(const Run& run, const TerrainCorners& c) {
  Rect box = run.grid.Area();
  for (std::size_t t = 0; t < c.kept.size() && 3 * t + 2 < c.source.size(); ++t) {
    if (c.kept[t]) continue;
    for (int k = 0; k < 3; ++k) {
      const Point2 p = c.source[3 * t + k];
      box = {std::min(box.west, p.x), std::max(box.east, p.x), std::min(box.south, p.y),
             std::max(box.north, p.y)};
    }
  }
  const double margin = AreaShortcutMargin;
  return {box.west - margin, box.east + margin, box.south - margin, box.north + margin};
}

bool Meets(const Rect& a, const Rect& b) {
  return !(a.east < b.west || a.west > b.east || a.north < b.south || a.south > b.north);
}

bool Meets(const Point2* t, const Rect& box) {
  return Meets(BoxOf(t), box);
}

// The source's triangles whose box (widened by the T-junction tolerance) holds one of `points`:
// every source T-junction at one of those points has its vertex and its edge among them.
CornerList SourceCornersAt(const TerrainCorners& c, std::vector<Point2> points) {
  std::sort(points.begin(), points.end(),
            [](Point2 l, Point2 r) { return std::tie(l.x, l.y) < std::tie(r.x, r.y); });
  const double tol = kTJunctionTolerance;
  CornerList out;
  for (std::size_t k = 0; k + 2 < c.source.size(); k += 3) {
    const Point2* t = &c.source[k];
    const Rect b = BoxOf(t);
    auto p = std::lower_bound(points.begin(), points.end(), b.west - tol,
                              [](Point2 q, double x) { return q.x < x; });
    for (; p != points.end() && p->x <= b.east + tol; ++p) {
      if (p->y >= b.south - tol && p->y <= b.north + tol) {
        out.insert(out.end(), t, t + 3);
        break;
      }
    }
  }
  return out;
}

// The new text's triangles that meet `box`: the kept ones, the pieces, the new patches.
CornerList NewTextCorners(const Run& run, const TerrainCorners& c, const Rect& box) {
  CornerList out;
  const auto add = [&](const Point2* t) {
    if (Meets(t, box)) out.insert(out.end(), t, t + 3);
  };
  for (std::size_t t = 0; t < c.kept.size() && 3 * t + 2 < c.source.size(); ++t) {
    if (c.kept[t]) add(&c.source[3 * t]);
  }
  for (std::size_t k = 0; k + 2 < c.pieces.size(); k += 3) add(&c.pieces[k]);
  if (PatchFlagText(run.job) == "2") return out;  // the new patches are not physical
  for (const VertexList& group : run.mesh.FinalGoodTris) {
    for (std::size_t k = 0; k + 2 < group.size(); k += 3) {
      Point2 p[3];
      for (int i = 0; i < 3; ++i) p[i] = {group[k + i].Number(kLon), group[k + i].Number(kLat)};
      add(p);
    }
  }
  return out;
}

// The new text's triangles that can take part in a T-junction the source does not have, in the
// new text's order. Such a T-junction has a vertex or an edge that the source lacks, so one of
// its triangles is changed: a piece (of an area-edge triangle, of a kept triangle split at new
// vertices, of a triangle cut by the images). Every vertex a cut makes lies on a cut line (the
// area's sides, the images' boundaries), and so every piece meets one; an image patch triangle
// that meets none is a source triangle that the images took whole. The other triangle either
// holds a piece's new vertex inside an edge, and so meets that line too, or has a source vertex
// inside a piece's new edge, which lies within a source triangle: that vertex lay on the source
// triangle's edge already (the source's own T-junction), or the source overlapped itself. So the
// triangles near the changes that meet a line are searched. When some area-edge or kept piece
// meets no line, every triangle near the changes is searched.
CornerList NewTextCornersNearCuts(const Run& run, const TerrainCorners& c,
                                  const NewTerrainNearCuts& near, const Rect& box) {
  const GridLines lines(run.grid);
  const auto meets = [&](const Point2* t) {
    const Rect b = BoxOf(t);
    return Meets(b, box) && lines.Meet(b, AreaShortcutMargin);
  };
  CornerList out;
  for (std::size_t t = 0; t < c.kept.size() && 3 * t + 2 < c.source.size(); ++t) {
    const Point2* k = &c.source[3 * t];
    if (c.kept[t] && meets(k)) out.insert(out.end(), k, k + 3);
  }
  for (std::size_t k = 0; k + 2 < c.pieces.size(); k += 3) {
    if (!meets(&c.pieces[k])) return NewTextCorners(run, c, box);
    out.insert(out.end(), &c.pieces[k], &c.pieces[k] + 3);
  }
  out.insert(out.end(), near.patchTriangles.begin(), near.patchTriangles.end());
  return out;
}

}  // namespace

NewTerrainNearCuts FindNewTerrainNearCuts(const Run& run) {
  NewTerrainNearCuts out;
  if (run.job.UseOverlays) return out;  // the mesh stays as it was
  const GridLines lines(run.grid);
  const double m = AreaShortcutMargin;
  // The image patches' triangles are shared out among the workers in runs, each run's findings
  // kept apart and joined in order.
  const MeshRecords& mesh = run.mesh;
  const std::vector<VertexList>& groups = mesh.FinalGoodTris;
  std::vector<std::size_t> starts{0};  // triangles before each group
  for (const VertexList& g : groups) starts.push_back(starts.back() + g.size() / 3);
  struct Found {
    std::vector<std::pair<const VertexRecord*, Point2>> vertices;
    CornerList triangles;
  };
  const int count = std::max(1, run.flags.Workers);
  std::vector<Found> runs(static_cast<std::size_t>(count));
  RunWorkers(count, [&](int w, int n) {
    const std::size_t total = starts.back();
    const std::size_t first = total * static_cast<std::size_t>(w) / static_cast<std::size_t>(n);
    const std::size_t last = total * static_cast<std::size_t>(w + 1) / static_cast<std::size_t>(n);
    Found& f = runs[static_cast<std::size_t>(w)];
    std::size_t g = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), first) - starts.begin() - 1);
    for (std::size_t t = first; t < last; ++t) {
      while (t >= starts[g + 1]) ++g;
      const VertexRecord* v = &groups[g][3 * (t - starts[g])];
      Point2 p[3];
      for (int i = 0; i < 3; ++i) p[i] = {v[i].Number(kLon), v[i].Number(kLat)};
      // Most triangles lie between the lines: one test for the three vertices.
      if (!lines.Meet(BoxOf(p), m)) continue;
      f.triangles.insert(f.triangles.end(), p, p + 3);
      for (int i = 0; i < 3; ++i) {
        if (lines.Near(p[i], m)) f.vertices.push_back({&v[i], p[i]});
      }
    }
  });
  const bool physical = PatchFlagText(run.job) != "2";
  for (Found& f : runs) {
    for (const auto& [v, p] : f.vertices) out.vertices.Add(*v, p);
    if (physical) {
      out.patchTriangles.insert(out.patchTriangles.end(), f.triangles.begin(), f.triangles.end());
    }
    f = Found();
  }
  // The area-edge triangles' outside pieces: few.
  for (const VertexList& record : mesh.GoodEdgeTris) {
    for (const VertexRecord& v : record) {
      const Point2 p{v.Number(kLon), v.Number(kLat)};
      if (lines.Near(p, m)) out.vertices.Add(v, p);
    }
  }
  out.vertices.Build();
  return out;
}

TJunctionCheck CheckTJunctions(const Run& run, const TerrainCorners& corners) {
  return CheckTJunctions(run, corners, FindNewTerrainNearCuts(run), [&] { return corners; });
}

TJunctionCheck CheckTJunctions(const Run& run, const TerrainCorners& corners,
                               const NewTerrainNearCuts& near,
                               const std::function<TerrainCorners()>& whole) {
  TJunctionCheck check;
  // A T-junction the new text adds lies near what it changes; most often it has none there at
  // all, and then the source need not be searched.
  const int workers = run.flags.Workers;
  const std::vector<TJunction> after =
      FindTJunctions(NewTextCornersNearCuts(run, corners, near, ChangedBox(run, corners)), workers);
  if (after.empty()) return check;
  // Those the source has too are not added: the source's T-junctions at the same vertices.
  std::vector<Point2> at;
  for (const TJunction& j : after) at.push_back(j.at);
  std::vector<std::array<double, 6>> keys;
  for (const TJunction& j : FindTJunctions(SourceCornersAt(corners, at))) {
    keys.push_back(KeyOf(j));
  }
  std::sort(keys.begin(), keys.end());
  for (const TJunction& j : after) {
    if (std::binary_search(keys.begin(), keys.end(), KeyOf(j))) continue;
    if (check.added++ == 0) check.firstAdded = j.at;
  }
  if (check.added == 0) return check;
  // The counts of the whole texts.
  const double inf = INFINITY;
  const auto count = [&](const TerrainCorners& all) {
    check.source = FindTJunctions(all.source, workers).size();
    check.fresh = FindTJunctions(NewTextCorners(run, all, {-inf, inf, -inf, inf}), workers).size();
  };
  if (corners.whole) {
    count(corners);
  } else {
    count(whole());
  }
  return check;
}

std::string MeshCheckMessage(const std::string& tileNumber, double sourceArea, double newArea,
                             const TJunctionCheck& tJunctions) {
  return "Mesh check for DSF " + tileNumber + ": " + AreaText(sourceArea, newArea) + "; " +
         TJunctionText(tJunctions);
}

}  // namespace veltrana
