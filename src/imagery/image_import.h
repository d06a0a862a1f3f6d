#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "base/reporter.h"
#include "imagery/image_sources.h"
#include "job/scenery_job.h"
#include "job/validation.h"
#include "model/image_grid.h"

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
// - Then the job's validation; a problem ends the plan there.
// - A warning is logged when the textures' pixels are more than 4 times finer than the sources'.
ImportPlan PlanImport(const SceneryJob& job, const ToolPaths& paths, const ImportOptions& options,
                      const RunFlags& flags, Reporter& report);

// Warps and writes every texture of the plan on `flags.Workers` threads, each under a temporary
// name renamed into place when complete; progress is one step per texture. Creates the textures
// folder as needed. Returns false when a cancel request ended it between two textures. Throws
// ImportError or IoError when a source cannot be read or a texture cannot be written.
bool WriteTextures(const ImportPlan& plan, const RunFlags& flags, const std::atomic<bool>& cancel,
                   Reporter& report);

}  // namespace veltrana
