#include "planning/prepare_run.h"

#include <cmath>

#include "base/errors.h"
#include "base/number_text.h"
#include "job/tool_finder.h"
#include "job/validation.h"
#include "model/run.h"
#include "planning/tile_list.h"

namespace veltrana {

void PrepareRun(Run& run) {
  run.DsfFilesFound = false;
  if (run.flags.FindTools) {
    const bool needs7zip = IsVersion10OrLater(run.job.Version);
    for (const std::string& line : FindMissingTools(run.paths, needs7zip, ThisProgramsToolSearch()))
      run.report.Log(line, false);
  }
  // The desktop program validates on its user-interface thread, as it reads the window there.
  std::optional<ValidationProblem> problem;
  run.report.Synchronously([&] { problem = ValidateJob(run.job, run.paths); });
  run.JobValid = !problem.has_value();
  if (problem) {
    run.report.Log(problem->message, true);
    for (const std::string& detail : problem->details) run.report.Log(detail, false);
    return;
  }
  if (run.flags.SingleImageDebugMode) run.report.Log("*** Single Image Debug Mode ***", true);
  if (run.flags.DebugOutputMode) run.report.Log("*** Debug Output Mode ***", true);

  const SceneryJob& job = run.job;
  const int lonImages = IntegerOrZero(job.LonImages);
  const int latImages = IntegerOrZero(job.LatImages);
  // Validation takes counts such as 2.5 or 1e2 as numbers above zero; as image counts they are
  // not usable, and a grid of zero images would divide by zero.
  if (lonImages <= 0 || latImages <= 0) {
    run.JobValid = false;
    run.report.Log(kImageCountNotWholeMessage, true);
    return;
  }
  const double west = ParseNumber(job.LonWest);
  const double east = ParseNumber(job.LonEast);
  const double south = ParseNumber(job.LatSouth);
  const double north = ParseNumber(job.LatNorth);
  const int xStart = StrictInteger(job.XImageStart);
  const int yStart = StrictInteger(job.YImageStart);

  run.grid = ComputeImageGrid(job.CoordsType, job.ImageryLatitude, west, east, south, north,
                              lonImages, latImages);
  run.grid.XImageStart = xStart;
  run.grid.YImageStart = yStart;

  const ImageGrid& g = run.grid;
  // Tiles are named by whole degrees; an area off the globe has no tiles to name.
  if (!(std::fabs(g.AreaWest) <= 180 && std::fabs(g.AreaEast) <= 180 &&
        std::fabs(g.AreaSouth) <= 90 && std::fabs(g.AreaNorth) <= 90)) {
    throw ConversionError("The scenery area lies outside the globe (longitudes " +
                          FormatNumber(g.AreaWest, 1, 6) + " to " + FormatNumber(g.AreaEast, 1, 6) +
                          ", latitudes " + FormatNumber(g.AreaSouth, 1, 6) + " to " +
                          FormatNumber(g.AreaNorth, 1, 6) + ")");
  }
  BuildTileList(run);
}

}  // namespace veltrana
