#include "output/scenery_folders.h"

#include "model/run.h"
#include "platform/file_ops.h"

namespace veltrana {

std::string SceneryFolder(const Run& run) {
  return JoinPath({run.paths.XPlanePath, "Custom Scenery", run.job.Scenery});
}

std::string CreateSceneryFolderWith(Run& run, const std::string& name, const std::string& kind) {
  const std::string scenery = SceneryFolder(run);
  const std::string folder = JoinPath({scenery, name});
  if (!CreateFolderOneLevel(scenery)) run.report.Log("Failed to create scenery directory", true);
  if (!CreateFolderOneLevel(folder)) {
    run.report.Log("Failed to create " + kind + " file directory", true);
  }
  return folder;
}

std::string CreateSceneryFolders(Run& run) {
  const DsfTile& tile = run.CurrentTile();
  const std::string scenery = SceneryFolder(run);
  const std::string textures = JoinPath({scenery, "textures"});
  const std::string dsfRoot = JoinPath({scenery, "Earth nav data"});
  const std::string dsfFolder = JoinPath({dsfRoot, tile.TileFolderName});
  const std::pair<const std::string*, const char*> folders[] = {
      {&scenery, "Failed to create scenery directory"},
      {&dsfRoot, "Failed to create Earth nav data directory"},
      {&textures, "Failed to create DSF texture directory"},
      {&dsfFolder, "Failed to create DSF folder directory"},
  };
  for (const auto& [folder, message] : folders) {
    if (!CreateFolderOneLevel(*folder)) run.report.Log(message, true);
  }
  return JoinPath({dsfFolder, tile.TileFileName});
}

}  // namespace veltrana
