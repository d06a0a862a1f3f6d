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

struct Run;

// After a run that wrote its package, for X-Plane 10, 11 and 12 (unless the run's flags say
// otherwise): lists the package in Custom Scenery/scenery_packs.ini, as a base mesh for method 1
// and as an overlay for method 2, together with the companion packages 0VLToverlays0 and
// 0VLTexcludes0 when they exist, and logs what changed. A file that cannot be read or written is
// logged; the package stays as written.
void ListPackageInSceneryPacks(Run& run);

// The line that lists a package: "SCENERY_PACK Custom Scenery/<folder>/".
std::string SceneryPackLine(const std::string& folder);

}  // namespace veltrana
