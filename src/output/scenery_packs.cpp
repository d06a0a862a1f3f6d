#include "output/scenery_packs.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "base/errors.h"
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

// Where a missing base mesh goes: after the last pack line, else at the end.
std::size_t BaseMeshPlace(const std::vector<std::string>& lines) {
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (IsPackLine(lines[i])) return i + 1;
  }
  return lines.size();
}

}  // namespace

std::string SceneryPackLine(const std::string& folder) {
  return std::string(kPack) + "Custom Scenery/" + folder + "/";
}

std::vector<std::string> PlaceSceneryPacks(std::vector<std::string> lines,
                                           const std::vector<SceneryPack>& packs,
                                           std::vector<std::string>& log) {
  std::size_t nextOverlay = OverlayPlace(lines);
  for (const SceneryPack& pack : packs) {
    const std::string wanted = PackPath(SceneryPackLine(pack.folder));
    const bool present = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return PackPath(line) == wanted;
    });
    if (present) continue;
    const bool overlay = pack.kind == PackKind::Overlay;
    const std::size_t at = overlay ? nextOverlay : BaseMeshPlace(lines);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), SceneryPackLine(pack.folder));
    // The next overlay goes below this one, and stays above a base mesh put in its place.
    if (overlay || at < nextOverlay) ++nextOverlay;
    log.push_back("scenery_packs.ini: added " + pack.folder +
                  (overlay ? " as an overlay, above the base meshes"
                           : " as a base mesh, below every overlay"));
  }
  return lines;
}

bool UpdateSceneryPacks(const std::string& path, const std::vector<SceneryPack>& packs,
                        std::vector<std::string>& log) {
  if (!FileExists(path)) {
    log.push_back("scenery_packs.ini was not found at \"" + path +
                  "\": X-Plane writes it at its next start. Then check the order in it:");
    for (const SceneryPack& pack : packs) {
      log.push_back("  " + SceneryPackLine(pack.folder) +
                    (pack.kind == PackKind::Overlay
                         ? "  right below *GLOBAL_AIRPORTS* (above every base mesh)"
                         : "  below every overlay package (after the last line)"));
    }
    return false;
  }
  const std::string text = ReadWholeFile(path);
  const bool crlf = text.find("\r\n") != std::string::npos;
  std::vector<std::string> added;
  const std::vector<std::string> lines = PlaceSceneryPacks(SplitLines(text), packs, added);
  if (added.empty()) return true;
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
  log.insert(log.end(), added.begin(), added.end());
  return true;
}

void ListPackageInSceneryPacks(Run& run) {
  if (!run.flags.SceneryPacks || !IsVersion10OrLater(run.job.Version)) return;
  const std::string customScenery = JoinPath({run.paths.XPlanePath, "Custom Scenery"});
  std::vector<SceneryPack> packs;
  packs.push_back({run.job.Scenery, run.job.Method == PlacementMethod::NewMesh
                                        ? PackKind::BaseMesh
                                        : PackKind::Overlay});
  for (const char* companion : {"0VLToverlays0", "0VLTexcludes0"}) {
    if (FolderExists(JoinPath({customScenery, companion}))) {
      packs.push_back({companion, PackKind::Overlay});
    }
  }
  const std::string path = JoinPath({customScenery, "scenery_packs.ini"});
  std::vector<std::string> log;
  try {
    if (UpdateSceneryPacks(path, packs, log)) {
      log.push_back(log.empty()
                        ? "scenery_packs.ini lists the package already: nothing changed"
                        : "scenery_packs.ini: the previous file is kept as scenery_packs.ini.bak");
    }
  } catch (const IoError& e) {
    log.push_back(std::string("scenery_packs.ini could not be updated: ") + e.what());
  }
  for (const std::string& line : log) run.report.Log(line, false);
}

}  // namespace veltrana
