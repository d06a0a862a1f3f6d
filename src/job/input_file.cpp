#include "job/input_file.h"

#include "planning/geo_math.h"
#include "planning/reporter.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

bool MeansYes(std::string_view value) {
  for (std::size_t i = 0; i + 3 <= value.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(value[i]) == 'y' && lower(value[i + 1]) == 'e' && lower(value[i + 2]) == 's') {
      return true;
    }
  }
  return false;
}

// The entry whose text equals the value is chosen; no equal entry leaves the choice unchanged.
template <std::size_t N>
void ChooseFromList(const std::array<std::string_view, N>& list, const std::string& value,
                    int& choice) {
  for (std::size_t i = 0; i < N; ++i) {
    if (list[i] == value) {
      choice = static_cast<int>(i);
      return;
    }
  }
}

void KeepUnlessEmpty(const std::string& value, std::string& path) {
  if (!value.empty()) path = value;
}

}  // namespace

std::vector<std::string> InputFileLines(const SceneryJob& job, const ToolPaths& paths) {
  auto s = [](std::string_view v) { return std::string(v); };
  return {
      "#### Veltrana Input File - v" + s(ProgramVersion) + " ####",
      "",
      "[Paths]",
      "Xplane = " + paths.XPlanePath,
      "DSFTool = " + paths.DSFToolPath,
      "7zip = " + paths.SevenZipPath,
      "",
      "[Names]",
      "Scenery = " + job.Scenery,
      "",
      "[Images]",
      "LonImages = " + job.LonImages,
      "LatImages = " + job.LatImages,
      "XImageStart = " + job.XImageStart,
      "YImageStart = " + job.YImageStart,
      "ImageSize = " + s(ImageSizeText(job)),
      "ImageType = " + s(ImageTypeText(job)),
      "",
      "[LOD]",
      "NearLOD = " + job.NearLOD,
      "FarLOD = " + job.FarLOD,
      "",
      "[InitCoords]",
      "CoordsType = " + s(CoordsTypeCode(job.CoordsType)),
      "LonWest = " + job.LonWest,
      "LonEast = " + job.LonEast,
      "LatSouth = " + job.LatSouth,
      "LatNorth = " + job.LatNorth,
      "",
      "[Other]",
      "Version = " + s(VersionText(job)),
      "Method = " + s(MethodCode(job.Method)),
      "ImageryLatitude = " + s(ImageryLatitudeCode(job.ImageryLatitude)),
      "LayerGroup = " + s(LayerGroupText(job)),
      "LayerOffset = " + s(LayerOffsetText(job)),
      "CoverWater = " + s(YesNo(job.CoverWater)),
      "LITtextures = " + s(YesNo(job.LITtextures)),
      "NewBlock = " + s(YesNo(job.NewBlock)),
      "UseOverlays = " + s(YesNo(job.UseOverlays)),
  };
}

void WriteInputFile(const std::string& path, const SceneryJob& job, const ToolPaths& paths) {
  WriteTextLines(path, InputFileLines(job, paths));
}

void ApplyInputText(const IniText& text, SceneryJob& job, ToolPaths& paths) {
  KeepUnlessEmpty(text.Get("Paths", "Xplane", paths.XPlanePath), paths.XPlanePath);
  KeepUnlessEmpty(text.Get("Paths", "DSFTool", paths.DSFToolPath), paths.DSFToolPath);
  KeepUnlessEmpty(text.Get("Paths", "7zip", paths.SevenZipPath), paths.SevenZipPath);

  job.Scenery = text.Get("Names", "Scenery", "");
  job.LonImages = text.Get("Images", "LonImages", "");
  job.LatImages = text.Get("Images", "LatImages", "");
  job.XImageStart = text.Get("Images", "XImageStart", "1");
  job.YImageStart = text.Get("Images", "YImageStart", "1");
  job.NearLOD = text.Get("LOD", "NearLOD", "0.0");
  job.FarLOD = text.Get("LOD", "FarLOD", "-1.0");

  job.CoordsType = text.Get("InitCoords", "CoordsType", "SW") == "EA"
                       ? CoordinatesBasis::EntireArea
                       : CoordinatesBasis::SouthWesternImage;
  job.LatNorth = text.Get("InitCoords", "LatNorth", "");
  job.LatSouth = text.Get("InitCoords", "LatSouth", "");
  job.LonEast = text.Get("InitCoords", "LonEast", "");
  job.LonWest = text.Get("InitCoords", "LonWest", "");

  const std::string version = text.Get("Other", "Version", "8");
  job.Version = version == "8"    ? XPlaneVersion::V8
                : version == "9"  ? XPlaneVersion::V9
                : version == "10" ? XPlaneVersion::V10
                                  : XPlaneVersion::V11;
  job.Method = text.Get("Other", "Method", "1") == "1" ? PlacementMethod::NewMesh
                                                      : PlacementMethod::DrapedPoly;
  job.ImageryLatitude = text.Get("Other", "ImageryLatitude", "1") == "1"
                            ? LatitudeSpacing::Linear
                            : LatitudeSpacing::Mercator;
  ChooseFromList(kLayerGroupList, text.Get("Other", "LayerGroup", "taxiways"), job.LayerGroup);
  ChooseFromList(kLayerOffsetList, text.Get("Other", "LayerOffset", "-1"), job.LayerOffset);
  ChooseFromList(kImageSizeList, text.Get("Images", "ImageSize", "1024"), job.ImageSize);
  ChooseFromList(kImageTypeList, text.Get("Images", "ImageType", "PNG"), job.ImageType);

  job.CoverWater = MeansYes(text.Get("Other", "CoverWater", "no"));
  job.LITtextures = MeansYes(text.Get("Other", "LITtextures", "no"));
  job.NewBlock = MeansYes(text.Get("Other", "NewBlock", "no"));
  job.UseOverlays = MeansYes(text.Get("Other", "UseOverlays", "no"));
}

void ReadInputFile(const std::string& path, SceneryJob& job, ToolPaths& paths, Reporter& report) {
  if (path.empty()) return;  // an empty batch line: the job already shown runs again
  report.Log("Reading input file " + path, false);
  const IniText text = FileExists(path) ? IniText(ReadWholeFile(path)) : IniText();
  ApplyInputText(text, job, paths);
  report.Log("Input file read", true);
}

std::string InputFileSaveName(const std::string& chosen) {
  const std::size_t slash = chosen.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = chosen.rfind('.');
  const std::string stem =
      (dot != std::string::npos && dot >= nameStart) ? chosen.substr(0, dot) : chosen;
  return stem + ".txt";
}

std::vector<std::string> PathsFileLines(const ToolPaths& paths) {
  return {
      "#### Veltrana Path Settings ####",
      "",
      "[Paths]",
      "Xplane = " + paths.XPlanePath,
      "DSFTool = " + paths.DSFToolPath,
      "7zip = " + paths.SevenZipPath,
  };
}

void ReadPathsFile(const std::string& path, ToolPaths& paths) {
  if (!FileExists(path)) return;
  const IniText text(ReadWholeFile(path));
  paths.XPlanePath = text.Get("Paths", "Xplane", paths.XPlanePath);
  paths.DSFToolPath = text.Get("Paths", "DSFTool", paths.DSFToolPath);
  paths.SevenZipPath = text.Get("Paths", "7zip", paths.SevenZipPath);
}

void SavePathsFile(const std::string& path, const ToolPaths& paths, Reporter& report) {
  WriteTextLines(path, PathsFileLines(paths));
  report.Log("Paths file saved", true);
}

}  // namespace veltrana
