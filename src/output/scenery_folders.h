#pragma once

#include <string>

namespace veltrana {

struct Run;

// XPlanePath + "\Custom Scenery\" + Scenery, with the platform's separators.
std::string SceneryFolder(const Run& run);

// Where a file of the package is written while the run stages its package: the same place inside
// the run's staging folder (run.StagingFolder, inside the package) when there is one and the path
// lies in the package, else the path itself. The log and the manifest keep naming the final path.
std::string StagedPath(const Run& run, const std::string& finalPath);

// Makes sure the package folder and its folder `name` exist (one level each; a failure is logged
// as "Failed to create scenery directory" or "Failed to create <kind> file directory" and passed
// over) and returns the path of that folder. While the run stages its package, the folder is made
// in the staging folder and the path returned is still the final one.
std::string CreateSceneryFolderWith(Run& run, const std::string& name, const std::string& kind);

// Makes sure the package folders of the current tile exist (one level each; a failure is logged
// and passed over) and returns the path of the tile's new DSF without extension. While the run
// stages its package, the folders are made in the staging folder (the textures folder is made in
// the package when the staged files are moved into place) and the path returned is the final one.
std::string CreateSceneryFolders(Run& run);

}  // namespace veltrana
