#include "planning/tile_list.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "base/geo_math.h"
#include "base/number_text.h"
#include "base/reporter.h"
#include "model/run.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

std::string Digits(int v) {
  return FormatNumber(v, 1, 0);
}

// The first candidate that exists as a file: the name alone (working folder), then each folder
// of the list. Returns the folder part with its separator ("" for the working folder).
std::optional<std::string> SearchDsf(const std::string& fileName,
                                     const std::vector<std::string>& folders) {
  if (FileExists(fileName + ".dsf")) return std::string();
  for (const std::string& folder : folders) {
    const std::string folderWithSeparator = folder + kPathSeparator;
    if (FileExists(folderWithSeparator + fileName + ".dsf")) return folderWithSeparator;
  }
  return std::nullopt;
}

}  // namespace

std::string LatitudeName(int v) {
  if (v >= 10) return "+" + Digits(v);
  if (v >= 0) return "+0" + Digits(v);
  if (v > -10) return "-0" + Digits(-v);
  return Digits(v);
}

std::string LongitudeName(int v) {
  if (v >= 100) return "+" + Digits(v);
  if (v >= 10) return "+0" + Digits(v);
  if (v >= 0) return "+00" + Digits(v);
  if (v > -10) return "-00" + Digits(-v);
  if (v > -100) return "-0" + Digits(-v);
  return Digits(v);
}

std::string LocateDsf(const std::string& xplanePath, XPlaneVersion version,
                      const std::string& scenery, double lon, double lat, DsfLookup kind) {
  const int x = static_cast<int>(std::floor(lon));
  const int y = static_cast<int>(std::floor(lat));
  const std::string F = LatitudeName(y) + LongitudeName(x);
  const std::string D = LatitudeName(static_cast<int>(TenDegreeFloor(y))) +
                        LongitudeName(static_cast<int>(TenDegreeFloor(x)));
  if (kind == DsfLookup::Folder) return D;
  const std::string& X = xplanePath;

  std::string R;
  std::string O;
  switch (version) {
    case XPlaneVersion::V12:
    case XPlaneVersion::V11:
    case XPlaneVersion::V10:
      R = "Global Scenery";
      break;
    case XPlaneVersion::V9:
      if (FolderExists(JoinPath({X, "Global Scenery"}))) {
        R = "Global Scenery\\-global terrain-\\Earth nav data";
        O = "Global Scenery\\-global overlays-\\Earth nav data";
      } else {
        R = "Custom Scenery\\-global terrain-\\Earth nav data";
        O = "Custom Scenery\\-global overlays-\\Earth nav data";
      }
      break;
    case XPlaneVersion::V8:
      R = "Resources\\default scenery\\DSF 820 Earth\\Earth nav data";
      break;
  }

  if (kind == DsfLookup::Overlay) {
    return IsVersion9(version) ? JoinPath({X, O, D, F}) : F;
  }
  if (kind == DsfLookup::File) return F;

  if (kind == DsfLookup::NewBlock) R = "Custom Scenery\\" + scenery + "\\Earth nav data";

  if (version == XPlaneVersion::V8 || version == XPlaneVersion::V9) {
    return JoinPath({X, R, D, F});
  }
  const std::string XR = JoinPath({X, R});
  std::vector<std::string> searchList = {XR, JoinPath({XR, D})};
  if (version == XPlaneVersion::V10) {
    for (std::string_view pack : {"Bug Fixes", "Extra Islands", "Recuts 1030"}) {
      searchList.push_back(JoinPath({XR, pack, "Earth nav data", D}));
    }
  }
  // X-Plane keeps some tiles in a Demo Areas pack of its global scenery, which it lists above
  // the global scenery folder in its load order.
  const std::string demo = DemoAreasFolderName(version);
  if (!demo.empty()) searchList.push_back(JoinPath({XR, demo, "Earth nav data", D}));
  if (auto folder = SearchDsf(F, searchList)) return NativeSeparators(*folder + F);
  const std::string_view standard = version == XPlaneVersion::V10   ? "X-Plane 10 Global Scenery"
                                    : version == XPlaneVersion::V12 ? "X-Plane 12 Global Scenery"
                                                                    : "X-Plane 11 Global Scenery";
  return JoinPath({X, R, standard, "Earth nav data", D, F});
}

std::string DemoAreasFolderName(XPlaneVersion version) {
  switch (version) {
    case XPlaneVersion::V12:
      return "X-Plane 12 Demo Areas";
    case XPlaneVersion::V11:
      return "X-Plane 11 Demo Areas";
    case XPlaneVersion::V10:
      return "X-Plane 10 Demo Areas";
    default:
      return {};
  }
}

std::string DemoAreasSource(const std::string& dsfPath, XPlaneVersion version) {
  const std::string demo = DemoAreasFolderName(version);
  if (demo.empty()) return {};
  std::string path = dsfPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const std::string part = "/Global Scenery/" + demo + "/Earth nav data/";
  if (path.find(part) == std::string::npos) return {};
  return "Global Scenery/" + demo;
}

int TileColumns(double areaWest, double areaEast) {
  if (std::floor(areaWest) + 1 == areaEast) return 1;
  return static_cast<int>(std::floor(areaEast) - std::floor(areaWest) + 1);
}

int TileRows(double areaSouth, double areaNorth) {
  return TileColumns(areaSouth, areaNorth);
}

void BuildTileList(Run& run) {
  const ImageGrid& g = run.grid;
  const SceneryJob& job = run.job;
  const int c = TileColumns(g.AreaWest, g.AreaEast);
  const int r = TileRows(g.AreaSouth, g.AreaNorth);
  run.tiles.assign(static_cast<std::size_t>(c) * r, DsfTile{});

  run.report.Log("Getting the DSF file list", true);
  run.report.Log("Number of DSF files to process = " + Digits(c * r), false);
  const std::string& X = run.paths.XPlanePath;
  for (int i = 0; i < r; ++i) {
    for (int j = 0; j < c; ++j) {
      const int t = i * c + j;
      DsfTile& tile = run.tiles[t];
      tile.TileWest = static_cast<int>(std::floor(j + g.AreaWest));
      tile.TileEast = static_cast<int>(std::floor(j + g.AreaWest + 1));
      tile.TileSouth = static_cast<int>(std::floor(i + g.AreaSouth));
      tile.TileNorth = static_cast<int>(std::floor(i + g.AreaSouth + 1));
      auto locate = [&](DsfLookup kind) {
        return LocateDsf(X, job.Version, job.Scenery, tile.TileWest, tile.TileSouth, kind);
      };
      tile.DsfPath = locate(DsfLookup::NewBlock) + ".dsf";
      if (!(job.NewBlock && FileExists(tile.DsfPath)))
        tile.DsfPath = locate(DsfLookup::Path) + ".dsf";
      tile.TileFolderName = locate(DsfLookup::Folder);
      tile.TileFileName = locate(DsfLookup::File);
      if (IsVersion9OrLater(job.Version)) tile.OverlayDsfPath = locate(DsfLookup::Overlay) + ".dsf";
      run.report.Log("DSF " + Digits(t + 1) + " = " + tile.DsfPath, false);
      const std::string demo = DemoAreasSource(tile.DsfPath, job.Version);
      if (!demo.empty()) {
        run.report.Log("DSF " + Digits(t + 1) + " is taken from " + demo +
                           ", which X-Plane loads before its global scenery",
                       false);
      }
    }
  }
  run.report.Log("Got the DSF file list", false);

  run.DsfFilesFound = true;
  // Logged after the message about them, so the user learns which tiles to install.
  std::vector<std::string> missing;
  for (std::size_t t = 0; t < run.tiles.size(); ++t) {
    const DsfTile& tile = run.tiles[t];
    if (FileExists(tile.DsfPath)) continue;
    run.DsfFilesFound = false;
    missing.push_back("  DSF " + Digits(static_cast<int>(t) + 1) + " (" + tile.TileFileName +
                      ") was not found at " + tile.DsfPath);
  }
  const auto logMissing = [&] {
    for (const std::string& line : missing) run.report.Log(line, false);
  };
  if (!run.DsfFilesFound && job.Method == PlacementMethod::DrapedPoly) {
    run.report.Log("One or more of the DSF files could not be found.  Continuing with Method 2.",
                   true);
    logMissing();
    run.DsfFilesFound = true;
  }
  if (!run.DsfFilesFound) {
    run.report.Log(
        "One or more of the DSF files could not be found.  Make sure you have the necessary "
        "scenery installed and try again.",
        true);
    logMissing();
  }
}

}  // namespace veltrana
