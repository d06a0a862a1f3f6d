#include "job/input_file.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <system_error>

#include "base/errors.h"
#include "base/geo_math.h"
#include "base/reporter.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"
#include "platform/program_location.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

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
  throw IoError(named + " is not a regular file: it is " + FileTypeText(status.type()));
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

// The sections and keys that a job file may hold, as the program writes them.
struct KnownSection {
  std::string_view name;
  std::initializer_list<std::string_view> keys;
};
const KnownSection kKnownSections[] = {
    {"Paths", {"Xplane", "DSFTool", "7zip"}},
    {"Names", {"Scenery"}},
    {"Images", {"LonImages", "LatImages", "XImageStart", "YImageStart", "ImageSize", "ImageType"}},
    {"LOD", {"NearLOD", "FarLOD"}},
    {"InitCoords", {"CoordsType", "LonWest", "LonEast", "LatSouth", "LatNorth"}},
    {"Other",
     {"Version", "Method", "ImageryLatitude", "LayerGroup", "LayerOffset", "CoverWater",
      "LITtextures", "NewBlock", "UseOverlays"}},
};

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Edits between two names without regard to case: insertions, deletions, changes and swaps of
// neighbours ("Verison" is one edit from "Version").
std::size_t EditDistance(std::string_view a, std::string_view b) {
  const std::string x = LowerText(a);
  const std::string y = LowerText(b);
  std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
  for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    for (std::size_t j = 1; j <= y.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[x.size()][y.size()];
}

// A known name close enough to be what was meant: a third of its letters wrong at most.
bool Near(std::string_view typed, std::string_view known) {
  return EditDistance(typed, known) <= std::max<std::size_t>(1, known.size() / 3);
}

const KnownSection* FindSection(std::string_view name) {
  for (const KnownSection& section : kKnownSections) {
    if (LowerText(section.name) == LowerText(name)) return &section;
  }
  return nullptr;
}

// The nearest of the names, or empty when none is near.
template <typename Names>
std::string_view Nearest(std::string_view typed, const Names& names) {
  std::string_view best;
  std::size_t bestDistance = 0;
  for (const std::string_view name : names) {
    const std::size_t distance = EditDistance(typed, name);
    if (Near(typed, name) && (best.empty() || distance < bestDistance)) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

// A warning for every section and key that the job file holds and no reader knows, naming what
// was probably meant, so that a misspelled key does not silently fall back to its default.
std::vector<std::string> UnknownNameWarnings(const IniText& text) {
  std::vector<std::string> warnings;
  std::vector<std::string> unknownSections;
  for (const IniText::Name& entry : text.Names()) {
    const KnownSection* section = FindSection(entry.section);
    if (entry.key.empty()) {
      if (section != nullptr) continue;
      const std::string lower = LowerText(entry.section);
      if (std::find(unknownSections.begin(), unknownSections.end(), lower) !=
          unknownSections.end()) {
        continue;
      }
      unknownSections.push_back(lower);
      std::vector<std::string_view> names;
      for (const KnownSection& known : kKnownSections) names.push_back(known.name);
      const std::string_view meant = Nearest(entry.section, names);
      warnings.push_back("Warning: unknown section [" + entry.section + "]; " +
                         (meant.empty() ? "its keys are not read."
                                        : "did you mean [" + std::string(meant) + "]?"));
      continue;
    }
    if (section == nullptr) continue;  // the section's warning covers its keys
    bool known = false;
    for (const std::string_view key : section->keys)
      known = known || LowerText(key) == LowerText(entry.key);
    if (known) continue;
    // The right key in the wrong section, else the nearest key of the section.
    std::string meant;
    for (const KnownSection& other : kKnownSections) {
      for (const std::string_view key : other.keys) {
        if (meant.empty() && LowerText(key) == LowerText(entry.key)) {
          meant = std::string(key) + " in [" + std::string(other.name) + "]";
        }
      }
    }
    if (meant.empty()) meant = Nearest(entry.key, section->keys);
    warnings.push_back("Warning: unknown key " + entry.key + " in [" + entry.section + "]; " +
                       (meant.empty() ? "it is not read." : "did you mean " + meant + "?"));
  }
  return warnings;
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
  std::vector<std::string> warnings = UnknownNameWarnings(text);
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
  // A relative path would only hold while the program is started from the same folder.
  ToolPaths absolute = paths;
  for (std::string* p : {&absolute.XPlanePath, &absolute.DSFToolPath, &absolute.SevenZipPath}) {
    if (*p != "Not Found") *p = AbsolutePath(*p);
  }
  WriteTextLines(path, PathsFileLines(absolute));
  report.Log("Paths file saved", true);
}

}  // namespace veltrana
