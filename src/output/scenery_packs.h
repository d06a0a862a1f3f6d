#pragma once

#include <string>
#include <utility>
#include <vector>

namespace veltrana {

// How X-Plane must load a package: a base mesh below every overlay, an overlay above the meshes.
enum class PackKind { BaseMesh, Overlay };

struct SceneryPack {
  std::string folder;  // the package's folder name inside Custom Scenery
  PackKind kind = PackKind::Overlay;
};

// The SCENERY_PACK lines of scenery_packs.ini with the packages in load order. A package whose
// line is there already (enabled or disabled) keeps its place. A missing base mesh goes after the
// last pack line; a missing overlay right below the *GLOBAL_AIRPORTS* line, or above the first
// pack line when there is none, after the overlays placed before it. No other line moves or goes.
// `log` gets one line per package added.
std::vector<std::string> PlaceSceneryPacks(std::vector<std::string> lines,
                                           const std::vector<SceneryPack>& packs,
                                           std::vector<std::string>& log);

// Puts the packages into the scenery_packs.ini at `path` as PlaceSceneryPacks does, keeping the
// file's line ends. When a line is added, the file is first copied to `path` + ".bak" and then
// replaced through a temporary file, so X-Plane never finds it half-written; when none is, the
// file is not touched. A missing file is
// left missing (X-Plane writes it at its next start): the log then says how to order the packages
// by hand. Returns false when the file is missing. Throws IoError when it cannot be read or
// written.
bool UpdateSceneryPacks(const std::string& path, const std::vector<SceneryPack>& packs,
                        std::vector<std::string>& log);

// The line that lists a package: "SCENERY_PACK Custom Scenery/<folder>/".
std::string SceneryPackLine(const std::string& folder);

}  // namespace veltrana
