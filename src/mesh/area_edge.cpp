#include "mesh/area_edge.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/number_text.h"
#include "mesh/outside_part.h"
#include "mesh/side_split.h"
#include "model/run.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

// The table's triangles are kept when they are the outside part, wound clockwise: the same total
// area as the full triangulation, none of them reaching into the area, none of them facing down.
// Rows whose point ordering relies on ties that rounding breaks (two crossings on one side that
// share an x only in exact arithmetic), rows applied to triangles with a vertex on the area's
// boundary, and the lone-vertex rule for some directions give other triangles; those are replaced.
bool CoversOutsidePart(const std::vector<PointTriangle>& table,
                       const std::vector<PointTriangle>& full, const EdgeCut& cut) {
  const auto twiceArea = [](const PointTriangle& t) {
    return TwiceSignedArea(PositionOf(t[0]), PositionOf(t[1]), PositionOf(t[2]));
  };
  const Vertex5* v = cut.v;
  const double whole =
      std::fabs(TwiceSignedArea(PositionOf(v[0]), PositionOf(v[1]), PositionOf(v[2])));
  const double tolerance = 1e-9 * whole;
  double tableArea = 0.0;
  for (const PointTriangle& t : table) {
    const double twice = twiceArea(t);
    if (twice > tolerance) return false;  // counter-clockwise
    tableArea -= twice;
    const double cx = (t[0].x + t[1].x + t[2].x) / 3;
    const double cy = (t[0].y + t[1].y + t[2].y) / 3;
    if (twice < -tolerance && PointRegionCode(cx, cy, cut.area) == kInsideCode) return false;
  }
  double fullArea = 0.0;
  for (const PointTriangle& t : full) fullArea += std::fabs(twiceArea(t));
  return std::fabs(tableArea - fullArea) <= tolerance;
}

void WriteDebugFile(const Run& run, const std::string& tile) {
  TextFileWriter out("dbg_goodedgetris" + tile + ".txt");
  for (const VertexList& record : run.mesh.GoodEdgeTris) {
    for (const VertexRecord& v : record)
      out.WriteLine(JoinFields(v, kLon, kNormalZ, run.DsfTextLines));
  }
  out.Commit();
}

Vertex5 ParsedVertex(const VertexRecord& r) {
  return {r.Number(kLon), r.Number(kLat), r.Number(kElevation), r.Number(kNormalX),
          r.Number(kNormalZ)};
}

}  // namespace

namespace detail {

std::optional<std::vector<PointTriangle>> CaseTableTriangles(const Vertex5& v1, const Vertex5& v2,
                                                             const Vertex5& v3, const Rect& area,
                                                             XPlaneVersion version) {
  return TableTriangles(EdgeCut(v1, v2, v3, area, version));
}

std::vector<PointTriangle> TriangulateOutsidePart(const Vertex5& v1, const Vertex5& v2,
                                                  const Vertex5& v3, const Rect& area,
                                                  XPlaneVersion version) {
  return OutsidePartTriangles(EdgeCut(v1, v2, v3, area, version));
}

}  // namespace detail

std::vector<PointTriangle> OutsideTriangles(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                                            const Rect& area, XPlaneVersion version) {
  const EdgeCut cut(v1, v2, v3, area, version);
  std::vector<PointTriangle> full = OutsidePartTriangles(cut);
  std::optional<std::vector<PointTriangle>> table = TableTriangles(cut);
  if (table && CoversOutsidePart(*table, full, cut)) return std::move(*table);
  return full;
}

void CorrectAreaEdgeTriangles(Run& run) {
  MeshRecords& mesh = run.mesh;
  const std::size_t count = mesh.BadEdgeTris.size() / 3;
  if (count == 0) return;

  const std::string tile = run.TileNumberText();
  run.report.Log("Correcting area-edge triangles within DSF " + tile, true);
  run.report.ResetProgress(0, 99, 1);
  const auto s =
      std::max<long long>(1, std::llround(std::nearbyint(static_cast<double>(count - 1) / 100)));

  const Rect area = run.grid.Area();
  const SideSplitPoints split = SideSplitPointsOf(run.grid);
  mesh.GoodEdgeTris.clear();
  mesh.GoodEdgeTris.reserve(count);
  for (std::size_t m = 0; m < count; ++m) {
    // The run ends here when asked to: the stages after this one are not run.
    if (run.cancel) return;
    const VertexRecord* t = &mesh.BadEdgeTris[3 * m];
    const Vertex5 source[3] = {ParsedVertex(t[0]), ParsedVertex(t[1]), ParsedVertex(t[2])};
    // The outside part gets a vertex wherever an image boundary meets the area's side inside it,
    // as the image pieces across the side do: no T-junction along the seam.
    const std::vector<PointTriangle> pieces =
        SplitAtSidePoints(OutsideTriangles(source[0], source[1], source[2], area, run.job.Version),
                          split, source, run.job.Version);
    VertexList& record = mesh.GoodEdgeTris.emplace_back();
    record.reserve(pieces.size() * 3);
    for (const PointTriangle& piece : pieces) {
      for (const PolygonPoint& p : piece) {
        VertexRecord& v = record.emplace_back();
        const double values[VertexFieldCount] = {p.x, p.y, p.z, p.nx, p.nz, p.s, p.t};
        for (int f = 0; f < VertexFieldCount; ++f) v.SetComputed(f, values[f]);
      }
    }
    if (static_cast<long long>(m + 1) % s == 0) run.report.StepProgress();
  }

  if (run.flags.DebugOutputMode) WriteDebugFile(run, tile);
}

}  // namespace veltrana
