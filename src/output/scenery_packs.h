#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veltrana {

// How X-Plane must load a package: a base mesh below every overlay, an overlay above the meshes.
enum class PackKind { BaseMesh, Overlay };

// One of a package's tiles by the names of its DSF.
struct PackTile {
  std::string folder;  // the ten-degree folder, such as +30-090
  std::string file;    // the DSF's name without ".dsf", such as +33-089
};

struct SceneryPack {
  std::string folder;  // the package's folder name inside Custom Scenery
  PackKind kind = PackKind::Overlay;
  std::vector<PackTile> tiles;  // a base mesh's own tiles
};

// The SCENERY_PACK lines of scenery_packs.ini with the packages in load order. A package whose
// line is there already (enabled or disabled; with any spaces or tabs after the keyword, in any
// letter case, or as an absolute path to the package's folder) keeps its place; a disabled one gets
// a warning in `log`. A missing base mesh goes right above the first enabled pack line whose pack
// holds a base mesh of one of its tiles (its Earth nav data/<folder>/<file>.dsf, raw or 7z-packed,
// without the property sim/overlay 1; a relative pack path is taken from `xplaneFolder`), else
// after the last pack line. A missing overlay goes right below the *GLOBAL_AIRPORTS* line, or above
// the first pack line when there is none, after the overlays placed before it, but always above a
// base mesh added here. No other line moves or goes. `log` gets one line per package added.
std::vector<std::string> PlaceSceneryPacks(std::vector<std::string> lines,
                                           const std::vector<SceneryPack>& packs,
                                           const std::string& xplaneFolder,
                                           std::vector<std::string>& log);

// What UpdateSceneryPacks found and did.
struct SceneryPacksUpdate {
  bool found = false;     // the file is there
  bool changed = false;   // lines were added
  bool disabled = false;  // a package is listed, but only as SCENERY_PACK_DISABLED
  std::string failure;    // why the file could not be updated; empty when it was, or needed not be
  std::vector<std::string> byHand;  // then: each line to add, indented, with its place
};

// Puts the packages into the X-Plane folder's Custom Scenery/scenery_packs.ini as
// PlaceSceneryPacks does, keeping the file's line ends. When a line is added, the file is first
// copied to scenery_packs.ini.bak and then replaced through a temporary file with its mode, so
// X-Plane never finds it half-written; when none is, the file is not touched. A link is updated
// through: its target is replaced and the link stays. The file is replaced only if it still holds
// what was read (`beforeCompare`, when given, is called just before that check); else it is read
// and placed once more, and left as it is when it changed again. A missing file is left missing
// (X-Plane writes it at its next start): the log then says how to order the packages by hand.
// Anything there but a regular file (a folder, a FIFO, a device) is never opened. Every failure
// is returned in `failure`, with the lines to add by hand, never thrown; the log then holds no
// line on lines added.
SceneryPacksUpdate UpdateSceneryPacks(const std::string& xplaneFolder,
                                      const std::vector<SceneryPack>& packs,
                                      std::vector<std::string>& log,
                                      const std::function<void()>& beforeCompare = nullptr);

struct Run;

// After a run that wrote its package, for X-Plane 10, 11 and 12 (unless the run's flags say
// otherwise): lists the package in Custom Scenery/scenery_packs.ini, as a base mesh for method 1
// (with the run's tiles) and as an overlay for method 2, together with the companion packages
// 0VLToverlays0 and 0VLTexcludes0 when they exist, and logs what changed. A file that cannot be
// updated is logged with why; the package stays as written, and the lines returned end the run's
// log ("Finished with errors: ..." and each line to add by hand): the run then ends with errors.
// Empty when the file was updated, needed nothing, or is missing.
std::vector<std::string> ListPackageInSceneryPacks(Run& run);

// The line that lists a package: "SCENERY_PACK Custom Scenery/<folder>/".
std::string SceneryPackLine(const std::string& folder);

}  // namespace veltrana
