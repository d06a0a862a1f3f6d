#include "dsf/capture.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string_view>

#include "base/number_text.h"
#include "base/parallel.h"
#include "dsf/primitive_walk.h"
#include "dsf/source_text.h"
#include "mesh/geometry.h"
#include "model/run.h"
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
  v.sourceLine = {lineNumber, lineNumber, lineNumber};
  v.SetParsed(kLon, x);  // ParseNumber's result already reads back from its 9-decimal text
  v.SetParsed(kLat, y);
  for (int field = kElevation; field <= kNormalZ; ++field) {
    v.raw[field] = ParseNumberStatus(words[field + 1]).value;
    v.form[field] = FieldForm::SourceWord;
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
  std::size_t start = 0;          // the line the walk began at
  std::size_t stop = 0;           // the line it stopped at: the first at or after its end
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
  } else if (TriangleCrossesArea(x[0], y[0], x[1], y[1], x[2], y[2], area)) {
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

// Walks the lines from part.start until the first line at or after `end`, as the walk of the
// whole text would from there; onLine(i) is told of each line the walk moves to.
template <typename OnLine>
void WalkLines(const DsfText& L, const Rect& area, bool coverWater, std::size_t end,
               CapturedPart& part, LineCoordinates& coordinates, OnLine&& onLine) {
  const std::size_t count = L.size();
  // Each walk keeps the lines of its own part only, so that walks running at once never store
  // the same line.
  CoordinateCache cache(&coordinates, end);
  // A triangle is taken only when all its vertex lines exist.
  auto triangle = [&](std::size_t p, std::size_t q, std::size_t r, std::size_t anchor,
                      std::size_t /*first*/) {
    if (std::max({p, q, r}) < count) {
      CaptureTriangle(L, area, static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(q),
                      static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(anchor), cache,
                      part);
    }
  };
  std::size_t i = part.start;
  while (i < end) {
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
    onLine(i);
  }
  part.stop = i;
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

// Lines per part below which a text is not worth sharing out.
constexpr std::size_t kLinesPerPart = 200000;

}  // namespace

void WalkDsfTerrainInParts(Run& run, int parts) {
  const DsfText& L = run.DsfTextLines;
  MeshRecords& mesh = run.mesh;
  mesh.TerrainDefCount = 0;
  mesh.TerrainDefInsertLine = 0;
  mesh.PointIndex.clear();
  mesh.BadEdgePointIndex.clear();

  run.report.Log("Finding triangles within DSF " + run.TileNumberText(), true);
  run.report.ResetProgress(0, 99, 1);

  const std::size_t count = L.size();
  const std::size_t s = std::max<std::size_t>(1, count == 0 ? 0 : (count - 1) / 100);
  const Rect area = run.grid.Area();
  const bool coverWater = run.job.CoverWater;

  // The text is cut at patch headers near equal shares; each part is walked on its own worker
  // as if the walk of the whole text had arrived at its first line. A part counts only when the
  // walk before it really stopped at that line; otherwise the walk goes on from where it did.
  std::vector<CapturedPart> part(1);
  for (int k = 1; k < parts; ++k) {
    std::size_t cut = count * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts);
    cut = std::max(cut, part.back().start + 1);
    while (cut < count && !kBeginPatchKeyword.In(L.Line(cut))) ++cut;
    if (cut >= count) break;
    part.emplace_back().start = cut;
  }
  const int used = static_cast<int>(part.size());
  mesh.VertexCoordinates = LineCoordinates(count);
  // A walk takes at most one triangle per line it moves over, so where reserved room is free
  // until written, each part gets room for all its lines' triangles up front, and the first for
  // the whole text's, which the others then join without moving it: growing by doubling would
  // clear and copy the vertices several times over.
  if (LargeBlocksAreLazy()) {
    for (std::size_t k = 0; k < part.size(); ++k) {
      const std::size_t end = k + 1 < part.size() ? part[k + 1].start : count;
      const std::size_t lines = k == 0 ? count : end - part[k].start;
      try {
        part[k].planePoints.reserve(3 * lines + 3);
      } catch (const std::bad_alloc&) {
        // Only an estimate: the lists grow as needed without it.
      }
    }
  }
  std::vector<std::atomic<std::size_t>> walked(part.size());
  std::size_t lastPosition = 0;
  auto report = [&](std::size_t position) {
    if (position > lastPosition) {
      lastPosition = position;
      run.report.ResetProgress(static_cast<int>(std::min<std::size_t>(position, 1u << 30)), 99, 1);
    }
  };
  RunWorkers(used, [&](int w, int) {
    const std::size_t end = w + 1 < used ? part[static_cast<std::size_t>(w) + 1].start : count;
    CapturedPart& mine = part[static_cast<std::size_t>(w)];
    std::atomic<std::size_t>& done = walked[static_cast<std::size_t>(w)];
    std::size_t step = mine.start / s;
    WalkLines(L, area, coverWater, end, mine, mesh.VertexCoordinates, [&](std::size_t i) {
      // The shares are told and added up only when a worker's line reaches a new hundredth.
      if (i / s == step) return;
      step = i / s;
      done.store(std::min(i, end) - mine.start, std::memory_order_relaxed);
      if (w != 0) return;
      std::size_t total = 0;
      for (const auto& d : walked) total += d.load(std::memory_order_relaxed);
      report(total / s);
    });
  });

  std::size_t valid = 1;
  while (valid < part.size() && part[valid].start == part[valid - 1].stop) ++valid;
  part.resize(valid);
  if (part.back().stop < count) {
    // The walk before a part ran past its first line: go on from there on this thread.
    CapturedPart& rest = part.emplace_back();
    rest.start = part[part.size() - 2].stop;
    WalkLines(L, area, coverWater, count, rest, mesh.VertexCoordinates,
              [&](std::size_t i) { report(i / s); });
  }
  report(part.back().stop / s);

  long long lastTerrainDef = -1;
  for (CapturedPart& p : part) {
    mesh.TerrainDefCount += p.terrainDefs;
    lastTerrainDef = std::max(lastTerrainDef, p.lastTerrainDef);
    AppendTo(mesh.PlanePoints, std::move(p.planePoints));
    AppendTo(mesh.PointIndex, std::move(p.pointIndex));
    AppendTo(mesh.BadEdgeTris, std::move(p.badEdgeTris));
    AppendTo(mesh.BadEdgePointIndex, std::move(p.badEdgePointIndex));
  }
  mesh.TerrainDefInsertLine = lastTerrainDef < 0 ? 0 : static_cast<int>(lastTerrainDef);
  ++mesh.TerrainDefCount;
  ++mesh.TerrainDefInsertLine;
}

void WalkDsfTerrain(Run& run) {
  const std::size_t lines = run.DsfTextLines.size();
  const auto parts = static_cast<int>(
      std::clamp<std::size_t>(lines / kLinesPerPart, 1, static_cast<std::size_t>(WorkerCount())));
  WalkDsfTerrainInParts(run, parts);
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
