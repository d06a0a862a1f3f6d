#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/parallel.h"

namespace veltrana {

enum class CoordinatesBasis { EntireArea = 0, SouthWesternImage = 1 };
enum class PlacementMethod { NewMesh = 0, DrapedPoly = 1 };
enum class XPlaneVersion { V8 = 0, V9 = 1, V10 = 2, V11 = 3, V12 = 4 };
enum class LatitudeSpacing { Linear = 0, Mercator = 1 };

// The fixed lists of the choice fields, in list order.
inline constexpr std::array<std::string_view, 2> kCoordinatesList = {"ENTIRE AREA",
                                                                     "SOUTHWESTERN IMAGE"};
inline constexpr std::array<std::string_view, 2> kMethodList = {"(1) New mesh", "(2) Draped Poly"};
inline constexpr std::array<std::string_view, 5> kVersionList = {"8", "9", "10", "11", "12"};
inline constexpr std::array<std::string_view, 2> kImageryLatitudeList = {"(1) Linear",
                                                                         "(2) Mercator"};
inline constexpr std::array<std::string_view, 13> kImageSizeList = {
    "4096", "2048", "1024", "512", "256", "128", "64", "32", "16", "8", "4", "2", "1"};
inline constexpr std::array<std::string_view, 2> kImageTypeList = {"PNG", "DDS"};
inline constexpr std::array<std::string_view, 11> kLayerGroupList = {
    "cars",    "light_objects", "objects",   "roads",   "airports", "markings",
    "runways", "taxiways",      "shoulders", "beaches", "terrain"};
inline constexpr std::array<std::string_view, 5> kLayerOffsetList = {"2", "1", "0", "-1", "-2"};

// Every parameter of a run: free text as typed, choices as list positions, options as flags.
struct SceneryJob {
  std::string Scenery;
  std::string LonImages;
  std::string LatImages;
  std::string XImageStart = "1";
  std::string YImageStart = "1";
  std::string LatNorth;
  std::string LatSouth;
  std::string LonEast;
  std::string LonWest;
  std::string NearLOD = "0.0";
  std::string FarLOD = "-1.0";

  CoordinatesBasis CoordsType = CoordinatesBasis::EntireArea;
  PlacementMethod Method = PlacementMethod::NewMesh;
  XPlaneVersion Version = XPlaneVersion::V11;
  LatitudeSpacing ImageryLatitude = LatitudeSpacing::Linear;
  int ImageSize = 2;    // "1024"
  int ImageType = 1;    // "DDS"
  int LayerGroup = 7;   // "taxiways"
  int LayerOffset = 3;  // "-1"

  bool CoverWater = false;
  bool LITtextures = false;
  bool LITonly = false;
  bool NewBlock = false;
  bool UseOverlays = false;

  bool operator==(const SceneryJob&) const = default;
};

struct ToolPaths {
  std::string XPlanePath;
  std::string DSFToolPath;
  std::string SevenZipPath;

  bool operator==(const ToolPaths&) const = default;
};

// The job the Reset command leaves: the initial job except for the 2048 image size and the
// LIT-only flag, which keeps its state.
SceneryJob ResetJob(const SceneryJob& current);

// Texts of the choices as shown in the lists.
std::string_view ImageSizeText(const SceneryJob& job);
std::string_view ImageTypeText(const SceneryJob& job);
std::string_view LayerGroupText(const SceneryJob& job);
std::string_view LayerOffsetText(const SceneryJob& job);
std::string_view VersionText(const SceneryJob& job);

// Text codes of the input file.
std::string_view CoordsTypeCode(CoordinatesBasis basis);        // "EA" / "SW"
std::string_view MethodCode(PlacementMethod method);            // "1" / "2"
std::string_view ImageryLatitudeCode(LatitudeSpacing spacing);  // "1" / "2"
std::string_view YesNo(bool flag);                              // "yes" / "no"

// Flags of each new terrain patch: "2" (overlay) with UseOverlays, else "1" (physical).
std::string_view PatchFlagText(const SceneryJob& job);

// The three forms in which stages test the version.
inline bool IsVersion9OrLater(XPlaneVersion v) {
  return v != XPlaneVersion::V8;
}
inline bool IsVersion9(XPlaneVersion v) {
  return v == XPlaneVersion::V9;
}
// 10, 11 and 12 share the raster elevations, the packed DSFs and scenery_packs.ini.
inline bool IsVersion10OrLater(XPlaneVersion v) {
  return v == XPlaneVersion::V10 || v == XPlaneVersion::V11 || v == XPlaneVersion::V12;
}

enum class RunMode { None, XPlane, Ac3d, Batch };
std::string_view RunModeText(RunMode mode);  // "", "xplane", "ac3d", "batch"

// Run-wide flags set from the command line of either front end.
struct RunFlags {
  RunMode mode = RunMode::None;
  bool SingleImageDebugMode = false;
  bool DebugOutputMode = false;
  // How many threads share a stage's work (at least 1); the result is the same for any number.
  int Workers = WorkerCount();
  // After a run that wrote a package for X-Plane 10 to 12, list it in scenery_packs.ini.
  bool SceneryPacks = true;
  // Before validation, an empty converter path takes this program's own veltrana-dsftool and an
  // empty 7-Zip path the first of 7zz, 7z and 7za on the PATH. The programs turn it on; tests of
  // the core leave it off so that the machine's tools do not change their results.
  bool FindTools = false;
};

}  // namespace veltrana
