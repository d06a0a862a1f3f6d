#pragma once

#include <string>

namespace veltrana {

struct Run;

// XPlanePath + "\Custom Scenery\" + Scenery, with the platform's separators.
std::string SceneryFolder(const Run& run);

// Makes sure the package folders of the current tile exist (one level each; a failure is logged
// and passed over) and returns the path of the tile's new DSF without extension.
std::string CreateSceneryFolders(Run& run);

}  // namespace veltrana
