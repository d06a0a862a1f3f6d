// Times the area-edge stage on grids of N × 1 images over one synthetic tile's captured mesh:
// the outside parts along the area's south and north sides are split at every column boundary,
// so the output grows with N, and the stage should grow no faster. The plain scan over every
// boundary (tools/reference_stages.h), as the stage once worked, is timed beside it where it
// ends in reasonable time.
//
//   veltrana_bench_area_edge [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "mesh/area_edge.h"
#include "model/dsf_text.h"
#include "model/run.h"
#include "reference_stages.h"
#include "synthetic_mesh.h"

namespace veltrana::bench {
namespace {

class QuietReporter : public Reporter {
 public:
  void Log(const std::string&, bool) override {}
  void ResetProgress(int, int, int) override {}
  void StepProgress() override {}
};

// A captured and sorted tile of about 200,000 triangles and an area leaving a margin of it.
struct ColumnsRun {
  explicit ColumnsRun(int columns) : run(SceneryJob{}, ToolPaths{}, Flags(), cancel, report) {
    run.job.Version = XPlaneVersion::V11;
    run.job.CoverWater = true;
    run.grid = ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, -88.98,
                                -88.02, 33.02, 33.98, columns, 1);
    run.tiles.push_back(DsfTile{});
    static const std::string text = MakeSyntheticMesh(SyntheticMeshOptions{}).text;
    run.DsfTextLines = DsfText(text);
    WalkDsfTerrain(run);
    SortTriangles(run);
  }
  static RunFlags Flags() {
    RunFlags flags;
    flags.mode = RunMode::XPlane;
    return flags;
  }
  std::atomic<bool> cancel{false};
  QuietReporter report;
  Run run;
};

void AreaEdgeStage(benchmark::State& state) {
  ColumnsRun c(static_cast<int>(state.range(0)));
  std::size_t pieces = 0;
  for (auto _ : state) {
    CorrectAreaEdgeTriangles(c.run);
    benchmark::DoNotOptimize(c.run.mesh.GoodEdgeTris.data());
  }
  for (const VertexList& record : c.run.mesh.GoodEdgeTris) pieces += record.size() / 3;
  state.counters["edge_triangles"] = static_cast<double>(c.run.mesh.BadEdgeTris.size() / 3);
  state.counters["pieces"] = static_cast<double>(pieces);
  state.SetComplexityN(state.range(0));
}

void ReferenceScan(benchmark::State& state) {
  ColumnsRun c(static_cast<int>(state.range(0)));
  const reference::Collections inputs = reference::InputsOf(c.run);
  for (auto _ : state) {
    reference::Collections collections = inputs;
    reference::CorrectAreaEdgeTriangles(c.run, collections);
    benchmark::DoNotOptimize(collections.GoodEdgeTris.data());
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(AreaEdgeStage)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(ReferenceScan)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace veltrana::bench

BENCHMARK_MAIN();
