#include "planning/generate.h"

#include <chrono>
#include <cmath>

#include "ac3d/ac3d_writer.h"
#include "ac3d/srtm_elevation.h"
#include "base/errors.h"
#include "base/number_text.h"
#include "dsf/capture.h"
#include "dsf/sort_triangles.h"
#include "dsf/source_text.h"
#include "mesh/area_edge.h"
#include "mesh/final_triangles.h"
#include "mesh/multi_image.h"
#include "model/run.h"
#include "output/companion_dsfs.h"
#include "output/draped_polygons.h"
#include "output/new_dsf.h"
#include "output/package_manifest.h"
#include "output/scenery_packs.h"
#include "output/st_normals.h"
#include "output/terrain_files.h"
#include "output/texture_check.h"
#include "planning/prepare_run.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

using Stage = void (*)(Run&);
constexpr Stage kTileStages[] = {
    CaptureDsfTerrain,          SortTriangles,        CorrectAreaEdgeTriangles,
    CorrectMultiImageTriangles, CreateFinalTriangles, ResolveElevations,
    SetSTCoordinatesAndNormals, WriteNewDsf,          WriteOverlayAndExclusionDsfs};

void AppendTriArrayDebugText(Run& run) {
  const std::string name = "dbg_triarray" + run.TileNumberText() + ".txt";
  AppendToFile(name, run.mesh.TriArrayDebugText);
  run.mesh.TriArrayDebugText.clear();
}

void EmptyTileCollections(Run& run) {
  run.mesh.Clear();
  run.DsfTextLines.clear();
  run.ImageDefLines.clear();
}

// The tile's temporary folder, with its text and raster side files, goes when the tile is left,
// whether it ends, is cancelled or fails.
class SourceFolderRemover {
 public:
  explicit SourceFolderRemover(Run& run) : run_(run) {}
  ~SourceFolderRemover() { LeaveSourceFolder(run_); }
  SourceFolderRemover(const SourceFolderRemover&) = delete;
  SourceFolderRemover& operator=(const SourceFolderRemover&) = delete;

 private:
  Run& run_;
};

}  // namespace

std::string DoneMessage(long long seconds, const std::string& scenery, int texturesInPlace) {
  const long long h = seconds / 3600;
  const long long m = (seconds % 3600) / 60;
  const long long s = seconds % 60;
  const std::string folder = NativeSeparators("Custom Scenery\\" + scenery + "\\textures");
  const std::string done = "Done in " + FormatNumber(static_cast<double>(h), 1, 0) +
                           "h:" + FormatNumber(static_cast<double>(m), 1, 0) +
                           "m:" + FormatNumber(static_cast<double>(s), 1, 0) + "s. ";
  if (texturesInPlace > 0) {
    return done + "All " + FormatNumber(texturesInPlace, 1, 0) + " textures are in place in \"" +
           folder + "\"";
  }
  return done + "Place your images in \"" + folder + "\"";
}

namespace {

std::string KeptMessage(const std::string& package, const char* why) {
  return why + std::string("  The package \"") + package +
         "\" is left as it was before this run: nothing it wrote was moved into place.";
}

// Method 1's stages over every tile; false when a cancel request ended the run.
bool GenerateNewMesh(Run& run) {
  run.report.Log(kSeparatorLine, false);
  run.report.Log("Generating X-Plane files via Method 1", true);
  WriteTerrainFiles(run);
  for (run.TileIndex = 0; run.TileIndex < static_cast<int>(run.tiles.size()); ++run.TileIndex) {
    try {
      // A stage that sees the request returns early; the check after it ends the run there.
      for (Stage stage : kTileStages) {
        if (run.cancel) {
          LeaveSourceFolder(run);
          return false;
        }
        stage(run);
      }
      if (run.cancel) {
        LeaveSourceFolder(run);
        return false;
      }
    } catch (const TileFailure& failure) {
      // The tile is given up; the run goes on with the next one.
      run.FailTile(failure.what());
    } catch (...) {
      LeaveSourceFolder(run);
      throw;
    }
    if (run.flags.DebugOutputMode) AppendTriArrayDebugText(run);
    // The tile's temporary folder goes with its text and raster side files.
    LeaveSourceFolder(run);
    run.DsfTextLines.clear();
    run.mesh.Clear();
  }
  run.ImageDefLines.clear();
  return !run.cancel;
}

// Method 2's polygon files and overlay DSFs; false when a cancel request ended the run.
bool GenerateDrapedPolygons(Run& run) {
  run.report.Log(kSeparatorLine, false);
  run.report.Log("Generating X-Plane files via Method 2", true);
  WriteDrapedPolygonFiles(run);
  for (run.TileIndex = 0; run.TileIndex < static_cast<int>(run.tiles.size()); ++run.TileIndex) {
    if (run.cancel) return false;
    WriteDrapedOverlayDsf(run);
  }
  run.ImageDefLines.clear();
  return !run.cancel;
}

}  // namespace

RunOutcome GenerateXPlane(Run& run) {
  // A request made while the run starts or prepares ends it before anything is written.
  if (run.cancel) return RunOutcome::Cancelled;
  PrepareRun(run);
  if (run.cancel) return RunOutcome::Cancelled;
  if (!run.JobValid || !run.DsfFilesFound) return RunOutcome::NotRunnable;
  PackageSession package;
  if (!package.Open(run)) return RunOutcome::NotRunnable;

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> unlisted;  // the closing lines when scenery_packs.ini was not updated
  int texturesInPlace = 0;
  try {
    const bool finished = run.job.Method == PlacementMethod::NewMesh ? GenerateNewMesh(run)
                                                                     : GenerateDrapedPolygons(run);
    // The last look at the request: once the package is moved into place the run is done.
    if (!finished || run.cancel) {
      run.tools.Release();
      package.Abandon(run);
      run.report.Log(KeptMessage(package.Folder(), "The run was canceled."), false);
      return RunOutcome::Cancelled;
    }
    // Only a run whose every tile succeeded replaces the package.
    if (run.TileFailures.empty()) {
      package.Commit(run);
      const TextureCheck check = CheckPackageTextures(run);
      run.report.Log(TextureCheckLine(check), false);
      if (check.AllInPlace()) texturesInPlace = check.good;
    } else {
      package.Abandon(run);
    }
    if (run.TileFailures.empty()) unlisted = ListPackageInSceneryPacks(run);
  } catch (...) {
    package.Abandon(run);
    run.report.Log(KeptMessage(package.Folder(), "The run stopped at an error."), false);
    run.tools.Release();
    throw;
  }
  run.tools.Release();

  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const auto seconds = static_cast<long long>(std::nearbyint(elapsed.count()));
  run.report.Log(DoneMessage(seconds, run.job.Scenery, texturesInPlace), true);
  if (!run.TileFailures.empty()) {
    run.report.Log(run.FinishedWithErrorsText() + "  The package \"" + package.Folder() +
                       "\" is left as it was before this run: nothing it wrote was moved into "
                       "place.",
                   true);
  }
  for (std::size_t k = 0; k < unlisted.size(); ++k) run.report.Log(unlisted[k], k == 0);
  run.report.Log(kSeparatorLine, false);
  return run.TileFailures.empty() && unlisted.empty() ? RunOutcome::Done
                                                      : RunOutcome::FinishedWithErrors;
}

RunOutcome WriteAc3dModel(Run& run) {
  PrepareRun(run);
  if (!run.JobValid || !run.DsfFilesFound) return RunOutcome::NotRunnable;
  run.report.Log(kSeparatorLine, false);
  run.report.Log("Generating AC3D file(s)", true);

  // Every stage of a tile, each preceded by a cancel check. A missing stage (the raster for
  // X-Plane 8 and 9, whose DSFs have none) ends the run there.
  using Stage = void (*)(Run&);
  const bool raster = IsVersion10OrLater(run.job.Version);
  const Stage stages[] = {
      CaptureDsfTerrain,
      raster ? SetSrtmElevations : nullptr,
      SortTriangles,
      CorrectAreaEdgeTriangles,
      CorrectMultiImageTriangles,
      CreateFinalTriangles,
      SetSTCoordinatesAndNormals,
      [](Run& r) {
        if (!r.mesh.FinalGoodTris.empty()) WriteAc3dFile(r);
      },
      EmptyTileCollections,
  };
  for (run.TileIndex = 0; run.TileIndex < static_cast<int>(run.tiles.size()); ++run.TileIndex) {
    const SourceFolderRemover sourceFiles(run);
    try {
      for (Stage stage : stages) {
        if (run.cancel || stage == nullptr) {
          run.tools.Release();
          return run.cancel ? RunOutcome::Cancelled : RunOutcome::Done;
        }
        stage(run);
      }
    } catch (const TileFailure& failure) {
      run.FailTile(failure.what());
      EmptyTileCollections(run);
    }
  }
  run.report.Log("Done! The AC3D file is located in the program directory.", true);
  if (!run.TileFailures.empty()) run.report.Log(run.FinishedWithErrorsText(), true);
  run.report.Log(kSeparatorLine, false);
  run.tools.Release();
  return run.TileFailures.empty() ? RunOutcome::Done : RunOutcome::FinishedWithErrors;
}

}  // namespace veltrana
