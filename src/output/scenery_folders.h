#pragma once

#include <string>

namespace veltrana {

struct Run;

// XPlanePath + "\Custom Scenery\" + Scenery, with the platform's separators.
std::string SceneryFolder(const Run& run);

// Makes sure the package folder and its folder `name` exist (one level each; a failure is logged
// as "Failed to create scenery directory" or "Failed to create <kind> file directory" and passed
// over) and returns the path of that folder.
std::string CreateSceneryFolderWith(Run& run, const std::string& name, const std::string& kind);

// Makes sure the package folders of the current tile exist (one level each; a failure is logged
// and passed over) and returns the path of the tile's new DSF without extension.
std::string CreateSceneryFolders(Run& run);

}  // namespace veltrana
