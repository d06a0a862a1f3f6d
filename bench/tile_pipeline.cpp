// Whole-tile benchmark of the method-1 pipeline against the I/O floor of the same text.
//
//   veltrana-bench-tile TEXT MODE
//     make    write the synthetic tile's text to TEXT (1,300,000+ terrain triangles and 1,000,000
//             lines of objects, polygons and segments)
//     floor   read TEXT into lines and write it back
//     small   the pipeline for a 0.3° × 0.3° area with 8 × 8 images
//     whole   the pipeline for the whole tile with 16 × 16 images
//
// Each mode prints its wall time and the process's peak resident memory; run each mode in its own
// process (scripts/bench-tile does) so that the peaks do not mix.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "dsf/source_text.h"
#include "mesh/area_edge.h"
#include "mesh/final_triangles.h"
#include "mesh/multi_image.h"
#include "model/run.h"
#include "output/new_dsf.h"
#include "output/st_normals.h"
#include "output/terrain_files.h"
#include "planning/prepare_run.h"
#include "platform/text_file_writer.h"
#include "synthetic_tile.h"

namespace fs = std::filesystem;
using namespace veltrana;

namespace {

class QuietReporter : public Reporter {
 public:
  void Log(const std::string&, bool) override {}
  void ResetProgress(int, int, int) override {}
  void StepProgress() override {}
};

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int Pipeline(const std::string& textPath, bool whole) {
  // An X-Plane 9 folder around the text. The converter is a small script: for the source DSF
  // it links to the text already made beside it into the run's temporary folder (so that reading a
  // DSF is not timed), and for the new DSF it does nothing. X-Plane 9 is not packed.
  const fs::path root = fs::path(textPath).parent_path() / "xp";
  const fs::path folder = root / "Custom Scenery/-global terrain-/Earth nav data/+30-090";
  fs::create_directories(folder);
  fs::create_directories(root / "Custom Scenery");
  const std::string dsf = (folder / "+33-089.dsf").string();
  // The run reads and then deletes the source text, as it does outside debug mode.
  fs::copy_file(textPath, dsf + ".txt", fs::copy_options::overwrite_existing);
  std::ofstream(dsf) << "XPLNEDSF";
  const std::string converter = (root / "converter.sh").string();
  std::ofstream(converter)
      << "#!/bin/sh\n[ \"$1\" = -dsf2text ] && exec ln -s -- \"$2.txt\" \"$3\"\nexit 0\n";
  fs::permissions(converter, fs::perms::owner_all);

  SceneryJob job;
  job.Scenery = whole ? "Whole" : "Small";
  job.Version = XPlaneVersion::V9;
  job.LonImages = whole ? "16" : "8";
  job.LatImages = job.LonImages;
  job.LonWest = whole ? "-89" : "-88.65";
  job.LonEast = whole ? "-88" : "-88.35";
  job.LatSouth = whole ? "33" : "33.35";
  job.LatNorth = whole ? "34" : "33.65";
  RunFlags flags;
  flags.mode = RunMode::XPlane;
  std::atomic<bool> cancel{false};
  QuietReporter report;
  Run run(job, ToolPaths{root.string(), converter, ""}, flags, cancel, report);
  PrepareRun(run);
  if (!run.JobValid || !run.DsfFilesFound) {
    std::cerr << "the benchmark's job is not runnable\n";
    return 1;
  }
  WriteTerrainFiles(run);
  PrepareSourceText(run);
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  std::string stages;
  auto timed = [&](const char* name, void (*stage)(Run&)) {
    stage(run);
    const auto now = std::chrono::steady_clock::now();
    stages += std::string(" ") + name + "=" +
              std::to_string(std::chrono::duration<double>(now - last).count());
    last = now;
  };
  timed("capture", [](Run& r) {
    ReadSourceText(r);
    WalkDsfTerrain(r);
  });
  const std::size_t captured = run.mesh.PlanePoints.size() / 3;
  timed("sort", SortTriangles);
  timed("edge", CorrectAreaEdgeTriangles);
  timed("images", CorrectMultiImageTriangles);
  timed("final", CreateFinalTriangles);
  timed("elevations", ResolveElevations);
  timed("st", SetSTCoordinatesAndNormals);
  timed("newdsf", WriteNewDsf);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << (whole ? "whole" : "small") << " seconds=" << seconds << " captured=" << captured
            << " peak_mib=" << PeakMiB() << "\n   " << stages << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: veltrana-bench-tile TEXT make|floor|small|whole\n";
    return 2;
  }
  const std::string path = argv[1];
  const std::string mode = argv[2];
  if (mode == "make") {
    SyntheticTileOptions options;
    options.cellsPerSide = 807;  // 1,302,498 triangles
    options.extraLines = 1'000'000;
    std::ofstream out(path, std::ios::binary);
    const long long triangles = WriteSyntheticTile(out, options);
    std::cout << "triangles=" << triangles << " bytes=" << out.tellp() << "\n";
    return out ? 0 : 1;
  }
  if (mode == "floor") {
    const auto start = std::chrono::steady_clock::now();
    const DsfText text = ReadDsfTextFile(path);
    TextFileWriter out(path + ".copy");
    for (std::size_t i = 0; i < text.size(); ++i) out.WriteLine(text.Line(i));
    out.Commit();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "floor seconds=" << seconds << " lines=" << text.size()
              << " peak_mib=" << PeakMiB() << "\n";
    fs::remove(path + ".copy");
    return 0;
  }
  if (mode == "small" || mode == "whole") return Pipeline(path, mode == "whole");
  std::cerr << "unknown mode " << mode << "\n";
  return 2;
}
