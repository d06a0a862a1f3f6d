#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.h"
#include "base/reporter.h"
#include "job/scenery_job.h"
#include "model/dsf_text.h"
#include "model/dsf_tile.h"
#include "model/image_grid.h"
#include "model/mesh_records.h"
#include "platform/tool_process.h"

namespace veltrana {

// FinishedWithErrors: the run went through every tile, but at least one tile's output failed.
enum class RunOutcome { Done, FinishedWithErrors, NotRunnable, Cancelled };

// What one run shares: the job taken at validation, the tool paths, the flags, the cancel flag
// owned by the front end, and the values the preparation derives. The front end owns it.
struct Run {
  Run(SceneryJob runJob, ToolPaths toolPaths, RunFlags runFlags,
      const std::atomic<bool>& cancelFlag, Reporter& reporter)
      : job(std::move(runJob)),
        paths(std::move(toolPaths)),
        flags(runFlags),
        cancel(cancelFlag),
        report(reporter) {}

  SceneryJob job;
  ToolPaths paths;
  RunFlags flags;
  const std::atomic<bool>& cancel;
  Reporter& report;

  bool JobValid = false;
  ImageGrid grid;
  TileList tiles;
  bool DsfFilesFound = false;
  int TileIndex = 0;

  // The current tile's text and collections; emptied after every tile.
  DsfText DsfTextLines;
  MeshRecords mesh;
  // One definition line per image of the job (TERRAIN_DEF or POLYGON_DEF), emptied when the run
  // ends. Each tile's DSF takes the lines of the images it uses.
  std::vector<std::string> ImageDefLines;
  // The runner of the outside programs, released when the run ends.
  ToolProcess tools;

  // The current tile's source text: in a folder of the run's temporary folder (SourceFolder,
  // removed with the raster side files when the tile is left), or, in debug mode, in the working
  // folder (SourceFolder empty).
  std::string SourceTextPath;
  std::string SourceFolder;
  // Why tiles failed, in tile order, each as "DSF n (+33-089): reason".
  std::vector<std::string> TileFailures;
  // Every file this run wrote into its scenery package, by its final path.
  std::vector<std::string> PackageFiles;
  // The folder inside the package where the run writes its package files until every tile has
  // succeeded; empty when files are written in place.
  std::string StagingFolder;
  // Whether the log has said that this run converts DSFs with its own built-in converter.
  bool InProcessConversionLogged = false;

  // "Finished with errors: DSF 1 (+33-089): why; DSF 2 (+34-089): why."
  std::string FinishedWithErrorsText() const {
    std::string text = "Finished with errors: ";
    for (std::size_t k = 0; k < TileFailures.size(); ++k) {
      if (k > 0) text += "; ";
      text += TileFailures[k];
    }
    return text + ".";
  }

  // Logs why the current tile failed and records it for the run's summary.
  void FailTile(const std::string& reason) {
    const std::string failure =
        "DSF " + TileNumberText() + " (" + CurrentTile().TileFileName + "): " + reason;
    report.Log("  " + failure, false);
    TileFailures.push_back(failure);
  }

  const DsfTile& CurrentTile() const { return tiles.at(static_cast<std::size_t>(TileIndex)); }
  // The tile number of messages and debug file names: TileIndex + 1 as text.
  std::string TileNumberText() const { return FormatNumber(TileIndex + 1, 1, 0); }
};

}  // namespace veltrana
