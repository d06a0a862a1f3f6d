// Times the four mesh correction stages (area edge, multi-image, final triangles with elevations,
// texture coordinates with normals) on synthetic captured meshes, against reading the same
// triangles' DSF text, and against the plain reference scans at a small size.
//
//   veltrana_bench_mesh [--stages-only] [--warm] [triangles ...]   default: 100000 200000 400000
//
// Cold (default): memory comes and goes as the allocator decides, so a stage pays for touching
// fresh pages, which on some machines costs more than the stage's own work. --warm keeps freed
// memory in the process (glibc only), so the best of the repeated runs shows the stages' work on
// pages already touched.

#include <algorithm>
#include <atomic>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "mesh/area_edge.h"
#include "mesh/final_triangles.h"
#include "mesh/multi_image.h"
#include "reference_stages.h"
#include "model/dsf_text.h"
#include "model/run.h"
#include "output/st_normals.h"
#include "synthetic_mesh.h"

namespace veltrana::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class QuietReporter : public Reporter {
 public:
  void Log(const std::string&, bool) override { ++logs; }
  void ResetProgress(int, int, int) override {}
  void StepProgress() override {}
  long long logs = 0;
};

struct BenchRun {
  BenchRun() : run(SceneryJob{}, ToolPaths{}, Flags(), cancel, report) {
    run.job.Version = XPlaneVersion::V11;
    run.job.CoverWater = true;
    // The area leaves a margin of the tile outside, so there are area-edge triangles.
    run.grid = ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, -88.98,
                                -88.02, 33.02, 33.98, 8, 8);
    run.tiles.push_back(DsfTile{});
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

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

struct StageTimes {
  double areaEdge = 0, multiImage = 0, finalTriangles = 0, normals = 0;
  double Total() const { return areaEdge + multiImage + finalTriangles + normals; }
};

StageTimes RunStages(Run& run) {
  StageTimes t;
  auto start = Clock::now();
  CorrectAreaEdgeTriangles(run);
  t.areaEdge = Seconds(start);
  start = Clock::now();
  CorrectMultiImageTriangles(run);
  t.multiImage = Seconds(start);
  start = Clock::now();
  CreateFinalTriangles(run);
  ResolveElevations(run);
  t.finalTriangles = Seconds(start);
  start = Clock::now();
  SetSTCoordinatesAndNormals(run);
  t.normals = Seconds(start);
  return t;
}

template <typename T, typename A>
std::size_t Bytes(const std::vector<T, A>& v) {
  return v.capacity() * sizeof(T);
}
template <typename T, typename A>
std::size_t Bytes(const std::vector<std::vector<T, A>>& v) {
  std::size_t n = v.capacity() * sizeof(std::vector<T, A>);
  for (const auto& inner : v) n += Bytes(inner);
  return n;
}

struct Measure {
  long long generated = 0;
  long long captured = 0;
  std::size_t textBytes = 0;
  double read = 0;      // reading the text file into lines
  double readWalk = 0;  // reading and walking it (the capture)
  StageTimes stages;
  std::size_t collectionBytes = 0;
  std::size_t outputBytes = 0;  // what the stages add: NewGoodTris, FinalGoodTris, GoodEdgeTris
  double firstTouch = 0;        // zero-filling that many fresh bytes, the floor of writing them
  double cellMin = 0, cellMax = 0;
};

Measure MeasureSize(long long triangles, const fs::path& dir, int repeats) {
  Measure m;
  SyntheticMeshOptions options;
  // The area holds about 92% of the tile.
  options.triangles = static_cast<long long>(triangles / 0.9216);
  SyntheticMesh mesh = MakeSyntheticMesh(options);
  m.generated = mesh.triangles;
  m.cellMin = mesh.smallestCellMetres;
  m.cellMax = mesh.largestCellMetres;
  m.textBytes = mesh.text.size();
  const fs::path path = dir / ("tile" + std::to_string(triangles) + ".txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << mesh.text;
  }
  mesh.text.clear();
  mesh.text.shrink_to_fit();

  m.read = m.readWalk = 1e300;
  BenchRun captured;
  for (int r = 0; r < repeats; ++r) {
    auto start = Clock::now();
    DsfText text = ReadDsfTextFile(path.string());
    m.read = std::min(m.read, Seconds(start));
    BenchRun b;
    start = Clock::now();
    b.run.DsfTextLines = ReadDsfTextFile(path.string());
    WalkDsfTerrain(b.run);
    m.readWalk = std::min(m.readWalk, Seconds(start));
    if (r == 0) {
      captured.run.DsfTextLines = std::move(b.run.DsfTextLines);
      captured.run.mesh = std::move(b.run.mesh);
    }
  }
  SortTriangles(captured.run);
  captured.run.mesh.PlanePoints.clear();  // not read by the four stages
  m.captured = static_cast<long long>(captured.run.mesh.BadTris.size() / 3);

  m.stages.areaEdge = m.stages.multiImage = m.stages.finalTriangles = m.stages.normals = 1e300;
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    BenchRun b;
    b.run.DsfTextLines = captured.run.DsfTextLines;
    b.run.mesh = captured.run.mesh;
    const StageTimes t = RunStages(b.run);
    if (t.Total() < best) {
      best = t.Total();
      m.stages = t;
    }
    if (r == repeats - 1) {
      const MeshRecords& mesh2 = b.run.mesh;
      m.outputBytes =
          Bytes(mesh2.GoodEdgeTris) + Bytes(mesh2.NewGoodTris) + Bytes(mesh2.FinalGoodTris);
      m.collectionBytes = Bytes(mesh2.BadTris) + Bytes(mesh2.BadEdgeTris) + m.outputBytes;
    }
  }
  m.firstTouch = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto start = Clock::now();
    std::vector<char> fresh(m.outputBytes);
    m.firstTouch = std::min(m.firstTouch, Seconds(start));
  }
  fs::remove(path);
  return m;
}

void CompareWithReference(long long triangles, const fs::path& dir) {
  SyntheticMeshOptions options;
  options.triangles = static_cast<long long>(triangles / 0.9216);
  const SyntheticMesh mesh = MakeSyntheticMesh(options);
  BenchRun fast;
  fast.run.DsfTextLines = DsfText(mesh.text);
  WalkDsfTerrain(fast.run);
  SortTriangles(fast.run);
  BenchRun plain;
  plain.run.DsfTextLines = fast.run.DsfTextLines;
  plain.run.mesh = fast.run.mesh;
  const long long captured = static_cast<long long>(fast.run.mesh.BadTris.size() / 3);

  auto start = Clock::now();
  RunStages(fast.run);
  const double fastSeconds = Seconds(start);

  reference::Collections ref = reference::InputsOf(plain.run);
  start = Clock::now();
  reference::CorrectAreaEdgeTriangles(plain.run, ref);
  reference::CorrectMultiImageTriangles(plain.run, ref);
  reference::CreateFinalTriangles(plain.run, ref);
  reference::ResolveElevations(plain.run, ref);
  reference::SetSTCoordinatesAndNormals(plain.run, ref);
  const double plainSeconds = Seconds(start);

  const DsfText& L = fast.run.DsfTextLines;
  const bool same =
      reference::GroupRows(fast.run.mesh.FinalGoodTris, fast.run.grid, L) == ref.FinalGoodTris &&
      reference::EdgeRecordRows(fast.run.mesh.GoodEdgeTris, L) == ref.GoodEdgeTris;
  std::printf(
      "\nReference at %lld captured triangles (8x8 images): stages %.4f s, reference %.3f s,"
      " speed-up %.0fx, same output: %s\n",
      captured, fastSeconds, plainSeconds, plainSeconds / fastSeconds, same ? "yes" : "NO");
  (void)dir;
}

}  // namespace
}  // namespace veltrana::bench

int main(int argc, char** argv) {
  using namespace veltrana::bench;
  std::vector<long long> sizes;
  bool withReference = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--stages-only") {
      withReference = false;
    } else if (std::string(argv[i]) == "--warm") {
#if defined(__GLIBC__)
      mallopt(M_MMAP_THRESHOLD, 32 << 20);
      mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    } else {
      sizes.push_back(std::atoll(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {100000, 200000, 400000};
  const fs::path dir = fs::temp_directory_path() / "veltrana-bench-mesh";
  fs::create_directories(dir);

  std::printf(
      "Mesh correction stages, 8x8 images, X-Plane 11 run, best of 5. B/tri: bytes of\n"
      "BadTris, BadEdgeTris and the stages' collections per captured triangle; out MB: what\n"
      "the stages add; touch s: zero-filling that many fresh bytes.\n");
  std::printf("%10s %10s %8s %9s %9s | %8s %8s %8s %8s %8s | %7s %7s %6s | %7s %7s\n", "captured",
              "text MB", "read s", "read+walk", "cells m", "edge s", "multi s", "final s",
              "normal s", "total s", "/read", "/r+walk", "B/tri", "out MB", "touch s");
  std::vector<Measure> results;
  for (long long n : sizes) {
    const Measure m = MeasureSize(n, dir, 5);
    results.push_back(m);
    char cells[32];
    std::snprintf(cells, sizeof cells, "%.0f-%.0f", m.cellMin, m.cellMax);
    std::printf(
        "%10lld %10.1f %8.4f %9.4f %9s | %8.4f %8.4f %8.4f %8.4f %8.4f | %7.2f %7.2f %6.0f | %7.1f "
        "%7.4f\n",
        m.captured, static_cast<double>(m.textBytes) / 1e6, m.read, m.readWalk, cells,
        m.stages.areaEdge, m.stages.multiImage, m.stages.finalTriangles, m.stages.normals,
        m.stages.Total(), m.stages.Total() / m.read, m.stages.Total() / m.readWalk,
        static_cast<double>(m.collectionBytes) / static_cast<double>(m.captured),
        static_cast<double>(m.outputBytes) / 1e6, m.firstTouch);
  }
  for (std::size_t i = 1; i < results.size(); ++i) {
    std::printf(
        "doubling %lld -> %lld: time x %.2f (triangles x %.2f)\n", results[i - 1].captured,
        results[i].captured, results[i].stages.Total() / results[i - 1].stages.Total(),
        static_cast<double>(results[i].captured) / static_cast<double>(results[i - 1].captured));
  }
  if (withReference) CompareWithReference(20000, dir);
  fs::remove_all(dir);
  return 0;
}
