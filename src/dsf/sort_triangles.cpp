#include "dsf/sort_triangles.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"
#include "mesh/geometry.h"
#include "model/run.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

// The seven fields of a sorted vertex: fields 0 to 4 copied, S and T empty.
VertexRecord SortedVertex(const VertexRecord& v) {
  VertexRecord copy = v;
  copy.SetEmpty(kS);
  copy.SetEmpty(kT);
  return copy;
}

}  // namespace

void SortTriangles(Run& run) {
  MeshRecords& mesh = run.mesh;
  const VertexList& points = mesh.PlanePoints;
  if (points.empty()) return;

  mesh.WaterEdgeTris.clear();
  const std::string n = run.TileNumberText();
  run.report.Log("Sorting triangles within DSF " + n, true);
  run.report.ResetProgress(0, 99, 1);

  const std::size_t N = points.size();
  const auto s = std::max<long long>(1, std::llround(std::nearbyint(static_cast<double>(N) / 300)));
  const bool collectWaterEdges = run.flags.DebugOutputMode && IsVersion10OrLater(run.job.Version);
  const bool toBadTris = run.grid.LonImages >= 1 && run.grid.LatImages >= 1;
  VertexList& target = toBadTris ? mesh.BadTris : mesh.GoodTris;
  // Only an AC3D run reads the captured triangles again; an X-Plane run hands them over whole,
  // which saves a copy of every captured vertex. Captured vertices have S and T empty already.
  const bool handOver =
      target.empty() && (run.flags.mode == RunMode::XPlane || run.flags.mode == RunMode::Batch);
  if (!handOver) target.reserve(target.size() + N);
  for (std::size_t p = 0; p + 2 < N; p += 3) {
    if (collectWaterEdges &&
        HasMixedElevations(points[p].Number(kElevation), points[p + 1].Number(kElevation),
                           points[p + 2].Number(kElevation))) {
      mesh.WaterEdgeTris.push_back(static_cast<std::uint32_t>(p / 3));
    }
    if (!handOver) {
      for (std::size_t k = p; k < p + 3; ++k) target.push_back(SortedVertex(points[k]));
    }
    if (static_cast<long long>(p + 3) % s == 0) run.report.StepProgress();
  }
  if (handOver) {
    target = std::move(mesh.PlanePoints);
    mesh.PlanePoints.clear();
  }

  if (!run.flags.DebugOutputMode) return;
  const DsfText& L = run.DsfTextLines;
  if (!mesh.GoodTris.empty()) {
    TextFileWriter out("dbg_goodtris" + n + ".txt");
    for (const VertexRecord& v : mesh.GoodTris) {
      std::string line;
      for (int f = 0; f < VertexFieldCount; ++f) line += v.Text(f, L) + " ";
      out.WriteLine(line);
    }
    out.Commit();
  }
  if (!mesh.WaterEdgeTris.empty()) {
    TextFileWriter out("dbg_wateredgetris" + n + ".txt");
    // The sorted list holds the captured triangles in capture order.
    for (std::uint32_t t : mesh.WaterEdgeTris) {
      for (std::size_t k = 3 * t; k < 3 * t + 3; ++k) {
        std::string line;
        for (int f = kLon; f <= kElevation; ++f) line += target[k].Text(f, L) + " ";
        out.WriteLine(line);
      }
    }
    out.Commit();
  }
}

}  // namespace veltrana
