#include "job/input_file.h"

#include <array>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <system_error>

#include "base/errors.h"
#include "base/geo_math.h"
#include "base/reporter.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

std::string_view EntryKind(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::fifo:
      return "a FIFO (named pipe)";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "neither a file nor a folder";
  }
}

// True for a regular file (also through a link), false when nothing is there. Anything else is
// refused before it is opened: a device such as /dev/zero never ends, and a FIFO would wait for
// a writer.
bool IsRegularFileOrMissing(const std::string& path, std::string_view what) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return false;
  if (status.type() == fs::file_type::regular) return true;
  const std::string named = std::string(what) + " \"" + path + "\"";
  if (status.type() == fs::file_type::none) {
    throw IoError(named + " cannot be examined: " + ec.message());
  }
  throw IoError(named + " is not a regular file: it is " + std::string(EntryKind(status.type())));
}

// What a reader took instead of a present value outside its list, as a log line.
std::string OutsideListWarning(std::string_view key, std::string_view value,
                               std::string_view listed, std::string_view taken) {
  return "Warning: " + std::string(key) + " = " + std::string(value) + " is not one of " +
         std::string(listed) + "; " + std::string(taken) + ".";
}

template <std::size_t N>
std::string ListText(const std::array<std::string_view, N>& list) {
  std::string text;
  for (const std::string_view entry : list) {
    if (!text.empty()) text += ", ";
    text += entry;
  }
  return text;
}

bool MeansYes(std::string_view value) {
  for (std::size_t i = 0; i + 3 <= value.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(value[i]) == 'y' && lower(value[i + 1]) == 'e' && lower(value[i + 2]) == 's') {
      return true;
    }
  }
  return false;
}

// The entry whose text equals the value is chosen; no equal entry leaves the choice unchanged,
// with a warning when the key was there. `what` names the choice in the warning.
template <std::size_t N>
void ChooseFromList(const IniText& text, std::string_view section, std::string_view key,
                    std::string_view fallback, const std::array<std::string_view, N>& list,
                    std::string_view what, int& choice, std::vector<std::string>& warnings) {
  const std::optional<std::string> present = text.Find(section, key);
  const std::string value = present ? *present : std::string(fallback);
  for (std::size_t i = 0; i < N; ++i) {
    if (list[i] == value) {
      choice = static_cast<int>(i);
      return;
    }
  }
  if (present) {
    const bool known = choice >= 0 && static_cast<std::size_t>(choice) < N;
    const std::string kept(known ? list[static_cast<std::size_t>(choice)] : "as it was");
    warnings.push_back(OutsideListWarning(key, value, ListText(list),
                                          "the " + std::string(what) + " stays " + kept));
  }
}

// The yes/no rule; a present value that is neither "yes" nor "no" (in any case) is warned about.
bool ReadYesNo(const IniText& text, std::string_view key, std::vector<std::string>& warnings) {
  const std::optional<std::string> present = text.Find("Other", key);
  const bool yes = MeansYes(present.value_or("no"));
  if (present) {
    std::string lower = *present;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower != "yes" && lower != "no") {
      warnings.push_back(
          OutsideListWarning(key, *present, "yes, no", std::string(YesNo(yes)) + " is taken"));
    }
  }
  return yes;
}

void KeepUnlessEmpty(const std::string& value, std::string& path) {
  if (!value.empty()) path = value;
}

// A code key's value, or the default when the key is missing. A present value that is none of
// the listed codes is warned about, saying what the reading rule takes instead.
std::string ReadCode(const IniText& text, std::string_view section, std::string_view key,
                     std::string_view fallback, std::initializer_list<std::string_view> listed,
                     std::string_view taken, std::vector<std::string>& warnings) {
  const std::optional<std::string> present = text.Find(section, key);
  if (!present) return std::string(fallback);
  bool isListed = false;
  std::string listText;
  for (const std::string_view code : listed) {
    isListed = isListed || code == *present;
    if (!listText.empty()) listText += ", ";
    listText += code;
  }
  if (!isListed) warnings.push_back(OutsideListWarning(key, *present, listText, taken));
  return *present;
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

std::vector<std::string> ApplyInputText(const IniText& text, SceneryJob& job, ToolPaths& paths) {
  std::vector<std::string> warnings;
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

  const std::string southWestern = "coordinates " + std::string(kCoordinatesList[1]) + " is taken";
  job.CoordsType =
      ReadCode(text, "InitCoords", "CoordsType", "SW", {"EA", "SW"}, southWestern, warnings) == "EA"
          ? CoordinatesBasis::EntireArea
          : CoordinatesBasis::SouthWesternImage;
  job.LatNorth = text.Get("InitCoords", "LatNorth", "");
  job.LatSouth = text.Get("InitCoords", "LatSouth", "");
  job.LonEast = text.Get("InitCoords", "LonEast", "");
  job.LonWest = text.Get("InitCoords", "LonWest", "");

  const std::string version = ReadCode(text, "Other", "Version", "8", {"8", "9", "10", "11", "12"},
                                       "X-Plane 11 is taken", warnings);
  job.Version = version == "8"    ? XPlaneVersion::V8
                : version == "9"  ? XPlaneVersion::V9
                : version == "10" ? XPlaneVersion::V10
                : version == "12" ? XPlaneVersion::V12
                                  : XPlaneVersion::V11;
  const std::string draped = "method " + std::string(kMethodList[1]) + " is taken";
  job.Method = ReadCode(text, "Other", "Method", "1", {"1", "2"}, draped, warnings) == "1"
                   ? PlacementMethod::NewMesh
                   : PlacementMethod::DrapedPoly;
  const std::string mercator =
      "imagery latitude " + std::string(kImageryLatitudeList[1]) + " is taken";
  job.ImageryLatitude =
      ReadCode(text, "Other", "ImageryLatitude", "1", {"1", "2"}, mercator, warnings) == "1"
          ? LatitudeSpacing::Linear
          : LatitudeSpacing::Mercator;
  ChooseFromList(text, "Other", "LayerGroup", "taxiways", kLayerGroupList, "layer group",
                 job.LayerGroup, warnings);
  ChooseFromList(text, "Other", "LayerOffset", "-1", kLayerOffsetList, "layer offset",
                 job.LayerOffset, warnings);
  ChooseFromList(text, "Images", "ImageSize", "1024", kImageSizeList, "image size", job.ImageSize,
                 warnings);
  ChooseFromList(text, "Images", "ImageType", "PNG", kImageTypeList, "image type", job.ImageType,
                 warnings);

  job.CoverWater = ReadYesNo(text, "CoverWater", warnings);
  job.LITtextures = ReadYesNo(text, "LITtextures", warnings);
  job.NewBlock = ReadYesNo(text, "NewBlock", warnings);
  job.UseOverlays = ReadYesNo(text, "UseOverlays", warnings);
  return warnings;
}

void ReadInputFile(const std::string& path, SceneryJob& job, ToolPaths& paths, Reporter& report) {
  if (path.empty()) return;  // an empty batch line: the job already shown runs again
  report.Log("Reading input file " + path, false);
  IniText text;
  if (IsRegularFileOrMissing(path, "The input file")) {
    text = IniText(ReadWholeFile(path));
  } else {
    report.Log("  The input file \"" + path + "\" does not exist; its job is read as empty.",
               false);
  }
  for (const std::string& warning : ApplyInputText(text, job, paths)) report.Log(warning, false);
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
  if (!IsRegularFileOrMissing(path, "The paths file")) return;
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
