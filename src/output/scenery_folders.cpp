#include "output/scenery_folders.h"

#include "model/run.h"
#include "platform/file_ops.h"

namespace veltrana {

std::string SceneryFolder(const Run& run) {
  return JoinPath({run.paths.XPlanePath, "Custom Scenery", run.job.Scenery});
}

std::string StagedPath(const Run& run, const std::string& finalPath) {
  if (run.StagingFolder.empty()) return finalPath;
  const std::string package = NativeSeparators(SceneryFolder(run)) + kPathSeparator;
  const std::string path = NativeSeparators(finalPath);
  if (path.size() <= package.size() || path.compare(0, package.size(), package) != 0) {
    return finalPath;
  }
  return JoinPath({run.StagingFolder, std::string_view(path).substr(package.size())});
}

std::string CreateSceneryFolderWith(Run& run, const std::string& name, const std::string& kind) {
  const std::string scenery = SceneryFolder(run);
  const std::string folder = JoinPath({scenery, name});
  if (!CreateFolderOneLevel(scenery)) run.report.Log("Failed to create scenery directory", true);
  if (!CreateFolderOneLevel(StagedPath(run, folder))) {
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
    // Staged files go to the staging folder; the textures folder is the user's, made in place.
    if (folder == &textures && !run.StagingFolder.empty()) continue;
    if (!CreateFolderOneLevel(folder == &scenery ? *folder : StagedPath(run, *folder))) {
      run.report.Log(message, true);
    }
  }
  return JoinPath({dsfFolder, tile.TileFileName});
}

}  // namespace veltrana
