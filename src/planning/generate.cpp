#include "planning/generate.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "mesh/area_edge.h"
#include "mesh/final_triangles.h"
#include "mesh/multi_image.h"
#include "output/companion_dsfs.h"
#include "output/draped_polygons.h"
#include "output/new_dsf.h"
#include "output/st_normals.h"
#include "output/terrain_files.h"
#include "planning/number_text.h"
#include "planning/prepare_run.h"
#include "planning/run.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace fs = std::filesystem;
namespace {

using Stage = void (*)(Run&);
constexpr Stage kTileStages[] = {
    CaptureDsfTerrain,  SortTriangles,      CorrectAreaEdgeTriangles,   CorrectMultiImageTriangles,
    CreateFinalTriangles, ResolveElevations, SetSTCoordinatesAndNormals, WriteNewDsf,
    WriteOverlayAndExclusionDsfs};

void AppendTriArrayDebugText(Run& run) {
  const std::string name = "dbg_triarray" + run.TileNumberText() + ".txt";
  AppendToFile(name, run.mesh.TriArrayDebugText);
  run.mesh.TriArrayDebugText.clear();
}

}  // namespace

std::string DoneMessage(long long seconds, const std::string& scenery) {
  const long long h = seconds / 3600;
  const long long m = (seconds % 3600) / 60;
  const long long s = seconds % 60;
  return "Done in " + FormatNumber(static_cast<double>(h), 1, 0) + "h:" +
         FormatNumber(static_cast<double>(m), 1, 0) + "m:" +
         FormatNumber(static_cast<double>(s), 1, 0) + "s. Place your images in \"" +
         NativeSeparators("Custom Scenery\\" + scenery + "\\textures") + "\"";
}

void RemoveRasterSideFiles(const std::string& dsfPath) {
  const fs::path text(dsfPath + ".txt");
  const std::string prefix = text.filename().string();
  const fs::path folder = text.has_parent_path() ? text.parent_path() : fs::path(".");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - 4, 4, ".raw") == 0 && entry.is_regular_file(ec)) {
      std::error_code ignored;  // a file that cannot be deleted is skipped
      fs::remove(entry.path(), ignored);
    }
  }
}

RunOutcome GenerateXPlane(Run& run) {
  PrepareRun(run);
  if (!run.JobValid || !run.DsfFilesFound) return RunOutcome::NotRunnable;

  const auto start = std::chrono::steady_clock::now();
  if (run.job.Method == PlacementMethod::NewMesh) {
    run.report.Log(kSeparatorLine, false);
    run.report.Log("Generating X-Plane files via Method 1", true);
    WriteTerrainFiles(run);
    for (run.TileIndex = 0; run.TileIndex < static_cast<int>(run.tiles.size()); ++run.TileIndex) {
      for (Stage stage : kTileStages) {
        if (run.cancel) {
          run.tools.Release();
          return RunOutcome::Cancelled;
        }
        stage(run);
      }
      if (run.flags.DebugOutputMode) AppendTriArrayDebugText(run);
      if (IsVersion10Or11(run.job.Version) && !run.flags.DebugOutputMode) {
        RemoveRasterSideFiles(run.CurrentTile().DsfPath);
      }
      run.DsfTextLines.clear();
      run.mesh.Clear();
    }
    run.ImageDefLines.clear();
  } else {
    run.report.Log(kSeparatorLine, false);
    run.report.Log("Generating X-Plane files via Method 2", true);
    WriteDrapedPolygonFiles(run);
    for (run.TileIndex = 0; run.TileIndex < static_cast<int>(run.tiles.size()); ++run.TileIndex) {
      WriteDrapedOverlayDsf(run);
    }
    run.ImageDefLines.clear();
  }
  run.tools.Release();

  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const auto seconds = static_cast<long long>(std::nearbyint(elapsed.count()));
  run.report.Log(DoneMessage(seconds, run.job.Scenery), true);
  run.report.Log(kSeparatorLine, false);
  return RunOutcome::Done;
}

}  // namespace veltrana
