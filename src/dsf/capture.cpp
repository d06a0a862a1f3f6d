#include "dsf/capture.h"

#include <algorithm>
#include <string_view>

#include "base/number_text.h"
#include "base/parallel.h"
#include "dsf/primitive_walk.h"
#include "dsf/source_text.h"
#include "mesh/geometry.h"
#include "model/run.h"
#include "platform/large_blocks.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

constexpr Keyword kTerrainDef("TERRAIN_DEF");

bool PatchIsSkipped(std::string_view line, bool coverWater) {
  const auto words = FirstWords<5>(line);
  return words[4] == "2" || (words[1] == "0" && !coverWater);
}

VertexRecord CapturedVertex(const DsfText& L, std::uint32_t lineNumber, double x, double y) {
  const auto words = FirstWords<6>(L.Line(lineNumber));
  VertexRecord v;
  v.SetParsed(kLon, x);  // ParseNumber's result already reads back from its 9-decimal text
  v.SetParsed(kLat, y);
  for (int field = kElevation; field <= kNormalZ; ++field) {
    v.SetSourceWord(field, lineNumber, ParseNumberStatus(words[field + 1]).value);
  }
  return v;
}

// What a walk over a run of lines captured, in text order.
struct CapturedPart {
  VertexList planePoints;
  std::vector<std::uint32_t> pointIndex;
  VertexList badEdgeTris;
  std::vector<std::uint32_t> badEdgePointIndex;
  int terrainDefs = 0;
  long long lastTerrainDef = -1;  // the last TERRAIN_DEF line seen, -1 for none

  // Takes in what the walk of the lines after this part's captured.
  void Append(CapturedPart&& later);
};

int CaptureTriangle(const DsfText& L, const Rect& area, std::uint32_t a, std::uint32_t b,
                    std::uint32_t c, std::uint32_t anchor, CoordinateCache& cache,
                    CapturedPart& part) {
  const std::uint32_t lines[3] = {a, b, c};
  double x[3];
  double y[3];
  for (int k = 0; k < 3; ++k) cache.Get(L, lines[k], x[k], y[k]);
  if (TriangleFarOutsideArea(x, y, area)) return kNotCaptured;

  int code[3];
  for (int k = 0; k < 3; ++k) {
    code[k] = PointRegionCode(x[k], y[k], area);
  }
  int cls = kNotCaptured;
  if ((code[0] == kInsideCode && code[1] == kInsideCode && code[2] == kInsideCode) ||
      TriangleRegionClass(code[0], code[1], code[2]) > 0) {
    cls = kInsideArea;
  } else if (TriangleCrossesArea({x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, area)) {
    cls = kCrossesAreaEdge;
  }
  if (cls == kNotCaptured) return cls;

  part.pointIndex.push_back(anchor);
  for (int k = 0; k < 3; ++k) {
    part.planePoints.push_back(CapturedVertex(L, lines[k], x[k], y[k]));
  }
  if (cls == kCrossesAreaEdge) {
    part.badEdgePointIndex.push_back(anchor);
    part.badEdgeTris.insert(part.badEdgeTris.end(), part.planePoints.end() - 3,
                            part.planePoints.end());
  }
  return cls;
}

// Walks the lines from `from` until the first line at or after `to`, as the walk of the whole
// text would from there, capturing into `part`; tells `at` of each line it moves to and returns
// the line it stopped at.
std::size_t WalkLines(const DsfText& L, const Rect& area, bool coverWater, std::size_t from,
                      std::size_t to, CapturedPart& part, LineCoordinates& coordinates,
                      LineProgress::Part& at) {
  const std::size_t count = L.size();
  // Each walk keeps the lines of its own part only, so that walks running at once never store
  // the same line.
  CoordinateCache cache(&coordinates, to);
  // A triangle is taken only when all its vertex lines exist.
  auto triangle = [&](std::size_t p, std::size_t q, std::size_t r, std::size_t anchor,
                      std::size_t /*first*/) {
    if (std::max({p, q, r}) < count) {
      CaptureTriangle(L, area, static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(q),
                      static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(anchor), cache,
                      part);
    }
  };
  std::size_t i = from;
  while (i < to) {
    std::size_t next = i + 1;
    const std::string_view line = L.Line(i);
    if (kTerrainDef.In(line)) {
      ++part.terrainDefs;
      part.lastTerrainDef = static_cast<long long>(i);
    } else if (kBeginPatchKeyword.In(line)) {
      if (PatchIsSkipped(line, coverWater)) {
        std::size_t e = i + 1;
        while (!IsEndLine(L, e, kEndPatchKeyword)) ++e;
        next = e + 1;
      }
    } else if (kTrianglesKeyword.In(line)) {
      next = WalkPrimitive(L, i, PrimitiveType::Triangles, triangle);
    } else if (kStripKeyword.In(line)) {
      next = WalkPrimitive(L, i, PrimitiveType::Strip, triangle);
    } else if (kFanKeyword.In(line)) {
      next = WalkPrimitive(L, i, PrimitiveType::Fan, triangle);
    }
    i = next;
    at.Moved(i);
  }
  return i;
}

template <typename T, typename A>
void AppendTo(std::vector<T, A>& to, std::vector<T, A>&& from) {
  if (to.empty()) {
    to = std::move(from);
  } else {
    to.insert(to.end(), from.begin(), from.end());
    from = std::vector<T, A>();
  }
}

void CapturedPart::Append(CapturedPart&& later) {
  terrainDefs += later.terrainDefs;
  lastTerrainDef = std::max(lastTerrainDef, later.lastTerrainDef);
  AppendTo(planePoints, std::move(later.planePoints));
  AppendTo(pointIndex, std::move(later.pointIndex));
  AppendTo(badEdgeTris, std::move(later.badEdgeTris));
  AppendTo(badEdgePointIndex, std::move(later.badEdgePointIndex));
}

}  // namespace

int WalkDsfTerrainInParts(Run& run, int parts) {
  const DsfText& L = run.DsfTextLines;
  const std::size_t count = L.size();
  MeshRecords& mesh = run.mesh;
  mesh.PointIndex.clear();
  mesh.BadEdgePointIndex.clear();
  run.report.Log("Finding triangles within DSF " + run.TileNumberText(), true);
  run.report.ResetProgress(0, 99, 1);

  // The text is cut at patch headers near equal shares; each part is walked on its own worker
  // as if the walk of the whole text had arrived at its first line.
  const std::vector<std::size_t> starts =
      PartStarts(0, count, parts, [&](std::size_t i) { return kBeginPatchKeyword.In(L.Line(i)); });
  std::vector<CapturedPart> part(starts.size());
  // A walk takes at most one triangle per line it moves over: each part gets room for all its
  // lines' triangles, and the first for the whole text's, which the others then join without
  // moving it; growing by doubling would clear and copy the vertices several times over.
  for (std::size_t k = 0; k < part.size(); ++k) {
    const std::size_t lines =
        k == 0 ? count : (k + 1 < part.size() ? starts[k + 1] : count) - starts[k];
    ReserveGenerously(part[k].planePoints, 3 * lines + 3);
  }
  mesh.VertexCoordinates = LineCoordinates(count);
  const Rect area = run.grid.Area();
  const bool coverWater = run.job.CoverWater;
  LineProgress progress(run.report, count);
  const int counted = WalkInParts(
      starts, count, count, progress,
      [&](std::size_t k, std::size_t from, std::size_t to, LineProgress::Part& at) {
        return WalkLines(L, area, coverWater, from, to, part[k], mesh.VertexCoordinates, at);
      },
      [](std::size_t) { return true; }, [&](std::size_t k) { part[0].Append(std::move(part[k])); });

  CapturedPart& all = part[0];
  AppendTo(mesh.PlanePoints, std::move(all.planePoints));
  AppendTo(mesh.PointIndex, std::move(all.pointIndex));
  AppendTo(mesh.BadEdgeTris, std::move(all.badEdgeTris));
  AppendTo(mesh.BadEdgePointIndex, std::move(all.badEdgePointIndex));
  mesh.TerrainDefCount = all.terrainDefs + 1;
  mesh.TerrainDefInsertLine =
      (all.lastTerrainDef < 0 ? 0 : static_cast<int>(all.lastTerrainDef)) + 1;
  return counted;
}

int WalkDsfTerrain(Run& run, std::size_t linesPerPart) {
  const std::size_t lines = run.DsfTextLines.size();
  const auto workers = static_cast<std::size_t>(std::max(run.flags.Workers, 1));
  const std::size_t parts =
      std::clamp<std::size_t>(lines / std::max<std::size_t>(linesPerPart, 1), 1, workers);
  return WalkDsfTerrainInParts(run, static_cast<int>(parts));
}

void WriteCaptureDebugFiles(const Run& run) {
  const std::string n = run.TileNumberText();
  const MeshRecords& mesh = run.mesh;
  const DsfText& L = run.DsfTextLines;
  auto writeIndex = [&](const std::string& name, const std::vector<std::uint32_t>& index) {
    TextFileWriter out(name + n + ".txt");
    for (std::uint32_t value : index) out.WriteLine(FormatNumber(value, 1, 0));
    out.Commit();
  };
  auto writePoints = [&](const std::string& name, const VertexList& points) {
    TextFileWriter out(name + n + ".txt");
    for (const VertexRecord& v : points) out.WriteLine(JoinFields(v, kLon, kNormalZ, L));
    out.Commit();
  };
  writeIndex("dbg_pointindex", mesh.PointIndex);
  writePoints("dbg_planepoints", mesh.PlanePoints);
  writeIndex("dbg_bepindex", mesh.BadEdgePointIndex);
  writePoints("dbg_badedgepoints", mesh.BadEdgeTris);
}

void CaptureDsfTerrain(Run& run) {
  PrepareSourceText(run);
  ReadSourceText(run);
  WalkDsfTerrain(run);
  if (run.flags.DebugOutputMode) WriteCaptureDebugFiles(run);
  if (run.mesh.PlanePoints.empty() && run.mesh.BadEdgeTris.empty()) {
    run.report.Log("Warning: no terrain triangle of DSF " + run.TileNumberText() + " (" +
                       run.CurrentTile().TileFileName + ") lies inside the scenery area",
                   false);
  }
}

}  // namespace veltrana
