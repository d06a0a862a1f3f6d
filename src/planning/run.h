#pragma once

#include <atomic>
#include <utility>

#include "job/scenery_job.h"
#include "planning/image_grid.h"
#include "planning/reporter.h"
#include "planning/tile_list.h"

namespace veltrana {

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
};

}  // namespace veltrana
