#include "output/scenery_packs.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/errors.h"
#include "dsflib/dsf_reader.h"
#include "model/run.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

constexpr std::string_view kPack = "SCENERY_PACK ";
constexpr std::string_view kDisabledPack = "SCENERY_PACK_DISABLED ";

// The path a pack line names, with "/" separators and without a final one; empty for other lines.
std::string PackPath(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  std::string_view path;
  if (line.substr(0, kPack.size()) == kPack) {
    path = line.substr(kPack.size());
  } else if (line.substr(0, kDisabledPack.size()) == kDisabledPack) {
    path = line.substr(kDisabledPack.size());
  } else {
    return {};
  }
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  while (!normal.empty() && normal.back() == '/') normal.pop_back();
  return normal;
}

bool IsPackLine(std::string_view line) {
  return !PackPath(line).empty();
}

bool IsEnabledPackLine(std::string_view line) {
  return line.substr(0, kPack.size()) == kPack && IsPackLine(line);
}

// Where a missing overlay goes: below the global airports (X-Plane 12's *GLOBAL_AIRPORTS* marker,
// or X-Plane 10 and 11's Global Airports package), else above the first pack line, else at the end.
std::size_t OverlayPlace(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string path = PackPath(lines[i]);
    if (path == "*GLOBAL_AIRPORTS*" || path == "Custom Scenery/Global Airports") return i + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsPackLine(lines[i])) return i;
  }
  return lines.size();
}

// Where a missing base mesh goes when no pack holds a base mesh of its tiles: after the last pack
// line, else at the end.
std::size_t LastPlace(const std::vector<std::string>& lines) {
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (IsPackLine(lines[i])) return i + 1;
  }
  return lines.size();
}

// Whether the DSF file is a base mesh: it is there, its properties can be read, and none of them
// is sim/overlay 1. A file that cannot be read is no mesh of any pack.
bool IsBaseMeshDsf(const std::string& path) {
  if (!FileExists(path)) return false;
  try {
    for (const auto& [name, value] : dsflib::ReadDsfFileProperties(path)) {
      if (name == "sim/overlay" && value == "1") return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The first enabled pack line, other than the package's own folder, whose pack holds a base mesh
// of one of the tiles, with that tile. A disabled pack is not loaded, so its mesh hides nothing.
struct MeshPack {
  std::size_t line = 0;
  std::string tile;
};
std::optional<MeshPack> FirstMeshPack(const std::vector<std::string>& lines,
                                      const std::string& xplaneFolder, const std::string& own,
                                      const std::vector<PackTile>& tiles) {
  namespace fs = std::filesystem;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!IsEnabledPackLine(lines[i])) continue;
    const std::string path = PackPath(lines[i]);
    if (path == "*GLOBAL_AIRPORTS*") continue;
    const std::string folder =
        fs::path(path).is_absolute() ? NativeSeparators(path) : JoinPath({xplaneFolder, path});
    std::error_code ec;
    if (!FolderExists(folder) || fs::equivalent(folder, own, ec)) continue;
    for (const PackTile& tile : tiles) {
      if (IsBaseMeshDsf(JoinPath({folder, "Earth nav data", tile.folder, tile.file + ".dsf"})))
        return MeshPack{i, tile.file};
    }
  }
  return std::nullopt;
}

// The pack a line names, as the log shows it: the folder name for a pack in Custom Scenery,
// else the whole path.
std::string PackName(std::string_view line) {
  constexpr std::string_view kCustom = "Custom Scenery/";
  const std::string path = PackPath(line);
  return path.substr(0, kCustom.size()) == kCustom ? path.substr(kCustom.size()) : path;
}

// Whether the lines list the package only as SCENERY_PACK_DISABLED.
bool ListedDisabled(const std::vector<std::string>& lines, const std::string& folder) {
  const std::string wanted = PackPath(SceneryPackLine(folder));
  bool disabled = false;
  for (const std::string& line : lines) {
    if (PackPath(line) != wanted) continue;
    if (IsEnabledPackLine(line)) return false;
    disabled = true;
  }
  return disabled;
}

}  // namespace

std::string SceneryPackLine(const std::string& folder) {
  return std::string(kPack) + "Custom Scenery/" + folder + "/";
}

std::vector<std::string> PlaceSceneryPacks(std::vector<std::string> lines,
                                           const std::vector<SceneryPack>& packs,
                                           const std::string& xplaneFolder,
                                           std::vector<std::string>& log) {
  std::size_t nextOverlay = OverlayPlace(lines);
  // Base meshes first, so that every overlay is placed knowing where they went.
  for (const PackKind kind : {PackKind::BaseMesh, PackKind::Overlay}) {
    for (const SceneryPack& pack : packs) {
      if (pack.kind != kind) continue;
      const std::string wanted = PackPath(SceneryPackLine(pack.folder));
      const bool present = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return PackPath(line) == wanted;
      });
      if (present) {
        if (ListedDisabled(lines, pack.folder)) {
          log.push_back("Warning: scenery_packs.ini lists " + pack.folder +
                        " as SCENERY_PACK_DISABLED: X-Plane will not load it. Change that line "
                        "to SCENERY_PACK to enable it.");
        }
        continue;
      }
      const std::string line = SceneryPackLine(pack.folder);
      if (kind == PackKind::Overlay) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(nextOverlay++), line);
        log.push_back("scenery_packs.ini: added " + pack.folder +
                      " as an overlay, above the base meshes");
        continue;
      }
      // X-Plane loads the packs top of the file first, and a base mesh excludes everything below
      // it, overlays included (Laminar's knowledge base, "Changing custom scenery load order in
      // X-Plane 10"). So the new mesh goes right above the first other pack with a mesh of its
      // tiles, or its photos would never be drawn. When that pack is above the place for
      // overlays (a mesh the user listed above the global airports), the new mesh still goes
      // right above it, and the overlays added here go right above the new mesh instead of below
      // the airports, since below it they would not be loaded at all.
      const std::optional<MeshPack> mesh = FirstMeshPack(
          lines, xplaneFolder, JoinPath({xplaneFolder, "Custom Scenery", pack.folder}), pack.tiles);
      const std::size_t at = mesh ? mesh->line : LastPlace(lines);
      const std::string above = mesh ? PackName(lines[mesh->line]) : "";
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
      nextOverlay = std::min(nextOverlay, at);
      log.push_back("scenery_packs.ini: added " + pack.folder +
                    (mesh ? " as a base mesh, above " + above +
                                ", the first pack with a base mesh of " + mesh->tile
                          : " as a base mesh, below every overlay"));
    }
  }
  return lines;
}

SceneryPacksUpdate UpdateSceneryPacks(const std::string& xplaneFolder,
                                      const std::vector<SceneryPack>& packs,
                                      std::vector<std::string>& log) {
  const std::string path = JoinPath({xplaneFolder, "Custom Scenery", "scenery_packs.ini"});
  SceneryPacksUpdate update;
  if (!FileExists(path)) {
    log.push_back("scenery_packs.ini was not found at \"" + path +
                  "\": X-Plane writes it at its next start. Then check the order in it:");
    for (const SceneryPack& pack : packs) {
      log.push_back("  " + SceneryPackLine(pack.folder) +
                    (pack.kind == PackKind::Overlay
                         ? "  right below *GLOBAL_AIRPORTS* (above every base mesh)"
                         : "  below every overlay package, above any other base mesh of its "
                           "tiles (else after the last line)"));
    }
    return update;
  }
  update.found = true;
  const std::string text = ReadWholeFile(path);
  const bool crlf = text.find("\r\n") != std::string::npos;
  const std::vector<std::string> before = SplitLines(text);
  const std::vector<std::string> lines = PlaceSceneryPacks(before, packs, xplaneFolder, log);
  update.disabled = std::any_of(packs.begin(), packs.end(), [&](const SceneryPack& pack) {
    return ListedDisabled(before, pack.folder);
  });
  if (lines == before) return update;
  update.changed = true;
  TextFileWriter backup(path + ".bak");
  backup.WriteRaw(text);
  backup.Commit();
  // Written beside it and renamed over it, so X-Plane never finds it half-written.
  TextFileWriter out(path);
  for (const std::string& line : lines) {
    out.WriteRaw(line);
    out.WriteRaw(crlf ? "\r\n" : "\n");
  }
  out.Commit();
  return update;
}

void ListPackageInSceneryPacks(Run& run) {
  if (!run.flags.SceneryPacks || !IsVersion10OrLater(run.job.Version)) return;
  const std::string customScenery = JoinPath({run.paths.XPlanePath, "Custom Scenery"});
  std::vector<SceneryPack> packs;
  if (run.job.Method == PlacementMethod::NewMesh) {
    std::vector<PackTile> tiles;
    for (const DsfTile& tile : run.tiles) tiles.push_back({tile.TileFolderName, tile.TileFileName});
    packs.push_back({run.job.Scenery, PackKind::BaseMesh, std::move(tiles)});
  } else {
    packs.push_back({run.job.Scenery, PackKind::Overlay, {}});
  }
  for (const char* companion : {"0VLToverlays0", "0VLTexcludes0"}) {
    if (FolderExists(JoinPath({customScenery, companion}))) {
      packs.push_back({companion, PackKind::Overlay, {}});
    }
  }
  std::vector<std::string> log;
  try {
    const SceneryPacksUpdate update = UpdateSceneryPacks(run.paths.XPlanePath, packs, log);
    if (update.changed) {
      log.push_back("scenery_packs.ini: the previous file is kept as scenery_packs.ini.bak");
    } else if (update.disabled) {
      log.push_back(
          "scenery_packs.ini: nothing changed, but X-Plane will not load the disabled package "
          "(see the warning above)");
    } else if (update.found) {
      log.push_back("scenery_packs.ini lists the package already: nothing changed");
    }
  } catch (const IoError& e) {
    log.push_back(std::string("scenery_packs.ini could not be updated: ") + e.what());
  }
  for (const std::string& line : log) run.report.Log(line, false);
}

}  // namespace veltrana
