#include "output/scenery_packs.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/errors.h"
#include "dsflib/dsf_reader.h"
#include "model/run.h"
#include "output/scenery_folders.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

constexpr std::string_view kPack = "SCENERY_PACK";
constexpr std::string_view kDisabledPack = "SCENERY_PACK_DISABLED";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// What follows the keyword, when the line starts with it and then a space or tab.
std::optional<std::string_view> AfterKeyword(std::string_view line, std::string_view keyword) {
  if (line.substr(0, keyword.size()) != keyword || line.size() == keyword.size() ||
      !IsBlank(line[keyword.size()])) {
    return std::nullopt;
  }
  line.remove_prefix(keyword.size());
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  return line;
}

// The path a pack line names, with "/" separators and without a final one; empty for other lines.
// Any run of spaces and tabs may separate the keyword from the path.
std::string PackPath(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || IsBlank(line.back()))) line.remove_suffix(1);
  std::optional<std::string_view> path = AfterKeyword(line, kPack);
  if (!path) path = AfterKeyword(line, kDisabledPack);
  if (!path) return {};
  std::string normal(*path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  while (!normal.empty() && normal.back() == '/') normal.pop_back();
  return normal;
}

// A pack path for comparing: "." and ".." parts and doubled separators resolved, letters in lower
// case, since X-Plane's own Windows and macOS file systems ignore letter case.
std::string PathKey(const std::string& path) {
  std::string key = std::filesystem::path(path).lexically_normal().generic_string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Whether a pack line's path names the package folder: as "Custom Scenery/<folder>", or as an
// absolute path to it (the same folder on the disk, or the same path), in any letter case.
bool NamesPackage(const std::string& path, const std::string& folder,
                  const std::string& xplaneFolder) {
  if (path.empty()) return false;
  const std::string own = "Custom Scenery/" + folder;
  if (PathKey(path) == PathKey(own)) return true;
  if (xplaneFolder.empty() || !std::filesystem::path(path).is_absolute()) return false;
  const std::string ownPath = JoinPath({xplaneFolder, own});
  std::error_code ec;
  return PathKey(path) == PathKey(std::filesystem::path(ownPath).generic_string()) ||
         std::filesystem::equivalent(NativeSeparators(path), ownPath, ec);
}

bool IsPackLine(std::string_view line) {
  return !PackPath(line).empty();
}

bool IsEnabledPackLine(std::string_view line) {
  return AfterKeyword(line, kPack) && IsPackLine(line);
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
bool ListedDisabled(const std::vector<std::string>& lines, const std::string& folder,
                    const std::string& xplaneFolder) {
  bool disabled = false;
  for (const std::string& line : lines) {
    if (!NamesPackage(PackPath(line), folder, xplaneFolder)) continue;
    if (IsEnabledPackLine(line)) return false;
    disabled = true;
  }
  return disabled;
}

// The lines to add by hand when the file cannot be read, each with the place it belongs.
std::vector<std::string> HandLines(const std::vector<SceneryPack>& packs) {
  std::vector<std::string> lines;
  for (const SceneryPack& pack : packs) {
    lines.push_back("  " + SceneryPackLine(pack.folder) +
                    (pack.kind == PackKind::Overlay
                         ? "  right below *GLOBAL_AIRPORTS* (above every base mesh)"
                         : "  below every overlay package, above any other base mesh of its "
                           "tiles (else after the last line)"));
  }
  return lines;
}

// The lines placed into `before` to make `after`, each with the line of `before` it goes right
// above (the next one that is not blank), else the end of the file. Added in this order, each
// right above its line, they give `after`.
std::vector<std::string> ExactPlaces(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after) {
  std::vector<std::string> places;
  std::size_t next = 0;
  for (const std::string& line : after) {
    if (next < before.size() && line == before[next]) {
      ++next;
      continue;
    }
    std::size_t anchor = next;
    while (anchor < before.size() && before[anchor].find_first_not_of(" \t") == std::string::npos)
      ++anchor;
    places.push_back("  " + line +
                     (anchor < before.size() ? "  right above " + before[anchor]
                                             : std::string("  at the end of the file")));
  }
  return places;
}

}  // namespace

std::string SceneryPackLine(const std::string& folder) {
  return std::string(kPack) + " Custom Scenery/" + folder + "/";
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
      const bool present = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return NamesPackage(PackPath(line), pack.folder, xplaneFolder);
      });
      if (present) {
        if (ListedDisabled(lines, pack.folder, xplaneFolder)) {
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
                                      std::vector<std::string>& log,
                                      const std::function<void()>& beforeCompare) {
  const std::string path = JoinPath({xplaneFolder, "Custom Scenery", "scenery_packs.ini"});
  SceneryPacksUpdate update;
  const auto fail = [&](std::string why, std::vector<std::string> byHand) {
    update.failure = std::move(why);
    update.byHand = std::move(byHand);
    return update;
  };
  // A link is updated through: its target is replaced, the link stays.
  std::string target;
  try {
    target = FollowLinks(path);
  } catch (const IoError& e) {
    return fail(e.what(), HandLines(packs));
  }
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
    log.push_back("scenery_packs.ini was not found at \"" + path +
                  "\": X-Plane writes it at its next start. Then check the order in it:");
    for (const std::string& line : HandLines(packs)) log.push_back(line);
    return update;
  }
  update.found = true;
  // Never opened unless it is a regular file: a FIFO would wait for a writer for ever.
  if (const std::optional<std::string> kind = NonRegularEntryKind(target)) {
    return fail("\"" + path + "\" is not a regular file: it is " + *kind, HandLines(packs));
  }
  // Read, placed and replaced only if it still holds what was read; when another program
  // changed it meanwhile, its lines are read again and placed once more.
  std::vector<std::string> byHand;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string text;
    try {
      text = ReadRegularFileOnly(target);
    } catch (const IoError& e) {
      return fail(e.what(), HandLines(packs));
    }
    const bool crlf = text.find("\r\n") != std::string::npos;
    const std::vector<std::string> before = SplitLines(text);
    std::vector<std::string> placed;
    const std::vector<std::string> lines = PlaceSceneryPacks(before, packs, xplaneFolder, placed);
    update.disabled = std::any_of(packs.begin(), packs.end(), [&](const SceneryPack& pack) {
      return ListedDisabled(before, pack.folder, xplaneFolder);
    });
    const auto keepLog = [&](bool added) {
      for (const std::string& line : placed) {
        if (added || line.rfind("Warning: ", 0) == 0) log.push_back(line);
      }
    };
    if (lines == before) {
      keepLog(true);
      return update;
    }
    byHand = ExactPlaces(before, lines);
    std::string replacement;
    for (const std::string& line : lines) replacement += line + (crlf ? "\r\n" : "\n");
    try {
      TextFileWriter backup(path + ".bak");
      backup.WriteRaw(text);
      backup.Commit();
      if (beforeCompare) beforeCompare();
      if (ReplaceFileIfUnchanged(target, text, replacement)) {
        keepLog(true);
        update.changed = true;
        return update;
      }
    } catch (const IoError& e) {
      keepLog(false);
      return fail(e.what(), byHand);
    }
  }
  return fail("\"" + path +
                  "\" was changed by another program each time it was about to be replaced; it "
                  "is left as that program wrote it",
              byHand);
}

std::vector<std::string> ListPackageInSceneryPacks(Run& run) {
  if (!run.flags.SceneryPacks || !IsVersion10OrLater(run.job.Version)) return {};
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
  const SceneryPacksUpdate update = UpdateSceneryPacks(run.paths.XPlanePath, packs, log);
  std::vector<std::string> closing;
  if (!update.failure.empty()) {
    log.push_back("scenery_packs.ini could not be updated: " + update.failure);
    const std::string package = SceneryFolder(run);
    const std::string file = JoinPath({customScenery, "scenery_packs.ini"});
    closing.push_back(
        "Finished with errors: scenery_packs.ini could not be updated.  The package \"" + package +
        "\" is in place; add these lines to \"" + file + "\" by hand:");
    closing.insert(closing.end(), update.byHand.begin(), update.byHand.end());
  } else if (update.changed) {
    log.push_back("scenery_packs.ini: the previous file is kept as scenery_packs.ini.bak");
  } else if (update.disabled) {
    log.push_back(
        "scenery_packs.ini: nothing changed, but X-Plane will not load the disabled package "
        "(see the warning above)");
  } else if (update.found) {
    log.push_back("scenery_packs.ini lists the package already: nothing changed");
  }
  for (const std::string& line : log) run.report.Log(line, false);
  return closing;
}

}  // namespace veltrana
