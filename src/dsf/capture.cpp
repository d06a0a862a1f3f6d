#include "dsf/capture.h"

#include <algorithm>
#include <string_view>

#include "dsf/primitive_walk.h"
#include "dsf/source_text.h"
#include "mesh/geometry.h"
#include "planning/number_text.h"
#include "planning/run.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

constexpr Keyword kTerrainDef("TERRAIN_DEF");
constexpr Keyword kBeginPatch("BEGIN_PATCH");
constexpr Keyword kEndPatch("END_PATCH");
constexpr Keyword kTriangles("BEGIN_PRIMITIVE 0");
constexpr Keyword kStrip("BEGIN_PRIMITIVE 1");
constexpr Keyword kFan("BEGIN_PRIMITIVE 2");

// A line position beyond the last line counts as a line holding every end keyword, so no search
// ever reads past the text.
bool IsEnd(const DsfText& L, std::size_t i, const Keyword& keyword) {
  return i >= L.size() || keyword.In(L.Line(i));
}

// Longitude and latitude of vertex lines, parsed once per line: strips and fans use a line in up
// to three triangles.
class CoordinateCache {
 public:
  void Get(const DsfText& L, std::uint32_t line, double& x, double& y) {
    Entry& e = entries_[line % kSize];
    if (!e.valid || e.line != line) {
      const auto words = FirstWords<3>(L.Line(line));
      e = {line, ParseNumberStatus(words[1]).value, ParseNumberStatus(words[2]).value, true};
    }
    x = e.x;
    y = e.y;
  }

 private:
  struct Entry {
    std::uint32_t line = 0;
    double x = 0.0;
    double y = 0.0;
    bool valid = false;
  };
  static constexpr std::uint32_t kSize = 8;
  std::array<Entry, kSize> entries_{};
};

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

int CaptureTriangle(Run& run, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                    std::uint32_t anchor, CoordinateCache& cache) {
  const DsfText& L = run.DsfTextLines;
  const std::uint32_t lines[3] = {a, b, c};
  double x[3];
  double y[3];
  for (int k = 0; k < 3; ++k) cache.Get(L, lines[k], x[k], y[k]);
  const Rect area = run.grid.Area();
  // Far from the area a triangle can neither lie in it nor cross it; the margin is far above
  // the snapping and rounding of the exact tests.
  constexpr double kMargin = 1e-6;
  if (std::max({x[0], x[1], x[2]}) < area.west - kMargin ||
      std::min({x[0], x[1], x[2]}) > area.east + kMargin ||
      std::max({y[0], y[1], y[2]}) < area.south - kMargin ||
      std::min({y[0], y[1], y[2]}) > area.north + kMargin) {
    return kNotCaptured;
  }

  int code[3];
  for (int k = 0; k < 3; ++k) {
    code[k] = PointRegionCode(x[k], y[k], area);
  }
  int cls = kNotCaptured;
  if ((code[0] == 22 && code[1] == 22 && code[2] == 22) ||
      TriangleRegionClass(code[0], code[1], code[2]) > 0) {
    cls = kInsideArea;
  } else if (TriangleCrossesArea(x[0], y[0], x[1], y[1], x[2], y[2], area)) {
    cls = kCrossesAreaEdge;
  }
  if (cls == kNotCaptured) return cls;

  MeshRecords& mesh = run.mesh;
  mesh.PointIndex.push_back(anchor);
  for (int k = 0; k < 3; ++k) mesh.PlanePoints.push_back(CapturedVertex(L, lines[k], x[k], y[k]));
  if (cls == kCrossesAreaEdge) {
    mesh.BadEdgePointIndex.push_back(anchor);
    mesh.BadEdgeTris.insert(mesh.BadEdgeTris.end(), mesh.PlanePoints.end() - 3,
                            mesh.PlanePoints.end());
  }
  return cls;
}

}  // namespace

int CaptureTriangle(Run& run, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                    std::uint32_t anchor) {
  CoordinateCache cache;
  return CaptureTriangle(run, a, b, c, anchor, cache);
}

void WalkDsfTerrain(Run& run) {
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
  std::size_t lastPosition = 0;
  CoordinateCache cache;
  // A triangle is taken only when all its vertex lines exist.
  auto triangle = [&](std::size_t p, std::size_t q, std::size_t r, std::size_t anchor,
                      std::size_t /*first*/) {
    if (std::max({p, q, r}) < count) {
      CaptureTriangle(run, static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(q),
                      static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(anchor), cache);
    }
  };

  std::size_t i = 0;
  while (i < count) {
    std::size_t next = i + 1;
    const std::string_view line = L.Line(i);
    if (kTerrainDef.In(line)) {
      ++mesh.TerrainDefCount;
      mesh.TerrainDefInsertLine = static_cast<int>(i);
    } else if (kBeginPatch.In(line)) {
      if (PatchIsSkipped(line, run.job.CoverWater)) {
        std::size_t e = i + 1;
        while (!IsEnd(L, e, kEndPatch)) ++e;
        next = e + 1;
      }
    } else if (kTriangles.In(line)) {
      next = WalkPrimitive(L, i, PrimitiveType::Triangles, triangle);
    } else if (kStrip.In(line)) {
      next = WalkPrimitive(L, i, PrimitiveType::Strip, triangle);
    } else if (kFan.In(line)) {
      next = WalkPrimitive(L, i, PrimitiveType::Fan, triangle);
    }
    i = next;
    if (i / s > lastPosition) {
      lastPosition = i / s;
      run.report.ResetProgress(static_cast<int>(std::min<std::size_t>(lastPosition, 1u << 30)), 99,
                               1);
    }
  }
  ++mesh.TerrainDefCount;
  ++mesh.TerrainDefInsertLine;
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
}

}  // namespace veltrana
