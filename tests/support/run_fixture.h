#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "dsf/capture.h"
#include "model/run.h"
#include "support/test_support.h"

namespace veltrana::testing {

// A run over one area with one tile, its reporter recording every call.
struct RunFixture {
  explicit RunFixture(Rect area = {0, 10, 0, 10}, SceneryJob job = {}, RunFlags flags = {},
                      ToolPaths paths = {})
      : run(std::move(job), std::move(paths), flags, cancel, report) {
    run.grid.AreaWest = area.west;
    run.grid.AreaEast = area.east;
    run.grid.AreaSouth = area.south;
    run.grid.AreaNorth = area.north;
    run.grid.LonImages = 1;
    run.grid.LatImages = 1;
    run.tiles.push_back(DsfTile{});
  }

  // Takes the text as the tile's DSF text and walks its terrain, then forgets what the walk
  // reported.
  void Capture(const std::string& text) {
    run.DsfTextLines = DsfText(text);
    WalkDsfTerrain(run);
    report.lines.clear();
    report.resets.clear();
    report.steps = 0;
  }

  std::atomic<bool> cancel{false};
  RecordingReporter report;
  Run run;
};

}  // namespace veltrana::testing
