#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/reporter.h"
#include "imagery/image_sources.h"
#include "job/scenery_job.h"
#include "job/validation.h"
#include "model/image_grid.h"
#include "model/run.h"

namespace veltrana {

// What the user hands an import besides the job.
struct ImportOptions {
  std::vector<std::string> sources;     // day images
  std::vector<std::string> litSources;  // night images, for the LIT_ textures
  bool outerBounds = false;             // an empty area takes the sources' outer bounds
};

// The import worked out before the first texture is written.
struct ImportPlan {
  // The job completed: the area (CoordsType "EA") and the image counts filled in where they were
  // empty, LITtextures set when there are night sources.
  SceneryJob job;
  ToolPaths paths;
  // Why the completed job may not run; nothing else below is set then.
  std::optional<ValidationProblem> problem;
  ImageGrid grid;
  std::vector<SourceInfo> day;
  std::vector<SourceInfo> night;
  std::string texturesFolder;  // <X-Plane>/Custom Scenery/<Scenery>/textures
  // Every texture to write: file name and bounds, the night ones ("LIT_" + name) after the day.
  struct Texture {
    std::string name;
    Rect bounds;
    bool night = false;
  };
  std::vector<Texture> textures;
};

// Reads the sources, completes the job and checks everything an import needs, logging what it
// chose. Throws ImportError (with a message naming the file or the area) for bad input;
// ConversionError for an image start that is not an integer. Writes nothing.
// - An empty area (all four coordinates) becomes the largest rectangle the day sources cover
//   completely, or with `outerBounds` their outer bounds. An area the user gave must be covered
//   completely unless `outerBounds` is set. Coordinates of the south-western image become those
//   of the entire area.
// - An empty image count is chosen so that the images' pixels come closest to the finest
//   source's ground resolution; one log line gives the numbers.
// - Then the job's validation, and the checks a run's preparation makes of the grid: whole image
//   counts, and an area within longitudes ±180 and latitudes ±90 (a geographic source may reach
//   beyond); a problem ends the plan there.
// - A warning is logged when the textures' pixels are more than 4 times finer than the sources'.
ImportPlan PlanImport(const SceneryJob& job, const ToolPaths& paths, const ImportOptions& options,
                      const RunFlags& flags, Reporter& report);

// Writes every texture of the plan while holding the package's lock (veltrana-package.lock, as a
// generation run takes it, so that no other import or run writes the package meanwhile): each is
// warped on one of `flags.Workers` threads into the package's staging folder, and only when all
// have been written are they moved into the textures folder (created as needed), each renamed
// over its final name. `placed` is then called, the lock still held: the completed job is written
// back there. Progress is one step per texture.
// - NotRunnable, after logging why: another run holds the lock, or the package is another
//   program's.
// - Cancelled: a cancel request came before the textures were moved; GDAL looks at the flag as it
//   reads a source, so a large one is left within a second.
// - A failure or a cancel leaves the textures as they were, byte for byte, and removes the staging
//   folder (and the package folder when it made it and it is empty); a staging folder that a run
//   which was killed left is removed first.
// Throws ImportError or IoError when a source cannot be read or a texture cannot be written.
RunOutcome WriteTextures(const ImportPlan& plan, const RunFlags& flags,
                         const std::atomic<bool>& cancel, Reporter& report,
                         const std::function<void()>& placed = {});

}  // namespace veltrana
