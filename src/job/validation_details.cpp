#include "job/validation_details.h"

#include <tuple>
#include <utility>

#include "base/number_text.h"
#include "job/validation.h"
#include "platform/program_location.h"

namespace veltrana {
namespace {

struct Field {
  const char* key;
  const char* section;
  const char* holds;
  const std::string SceneryJob::*text;
};

// The fields that may not be empty, in the order the check tests them.
constexpr Field kRequiredFields[] = {
    {"Scenery", "Names", "the package's folder name", &SceneryJob::Scenery},
    {"LonImages", "Images", "the number of image columns", &SceneryJob::LonImages},
    {"LatImages", "Images", "the number of image rows", &SceneryJob::LatImages},
    {"LonWest", "InitCoords", "the western longitude", &SceneryJob::LonWest},
    {"LonEast", "InitCoords", "the eastern longitude", &SceneryJob::LonEast},
    {"LatSouth", "InitCoords", "the southern latitude", &SceneryJob::LatSouth},
    {"LatNorth", "InitCoords", "the northern latitude", &SceneryJob::LatNorth},
    {"NearLOD", "LOD", "the near level-of-detail distance", &SceneryJob::NearLOD},
    {"FarLOD", "LOD", "the far level-of-detail distance", &SceneryJob::FarLOD},
};

// A number as short as it reads: "0", "-88.5".
std::string ShortNumber(double value) {
  std::string text = FormatNumber(value, 1, NumberDecimals);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

// What keeps a typed number from being read as written, or an empty text when it reads well.
std::string NumberFault(const std::string& text) {
  if (text.find(',') != std::string::npos) return "a comma where a period is needed";
  const ParsedNumber parsed = ParseNumberStatus(text);
  if (parsed.status == 0) return std::string();
  return "not a number (reading stopped at character " +
         FormatNumber(static_cast<double>(parsed.status), 1, 0) + ")";
}

std::string Named(const char* key, const std::string& text) {
  return "  " + std::string(key) + " = " + text;
}

// The two coordinates that the order check compares: each one that does not read as typed, then
// what the check saw.
std::vector<std::string> OrderDetails(const char* lowKey, const std::string& low,
                                      const char* highKey, const std::string& high,
                                      const char* beyond) {
  std::vector<std::string> details;
  bool misread = false;
  for (const auto& [key, text] : {std::pair{lowKey, &low}, std::pair{highKey, &high}}) {
    const std::string fault = NumberFault(*text);
    if (fault.empty()) continue;
    misread = true;
    details.push_back(Named(key, *text) + ": " + fault);
  }
  const std::string lowValue = ShortNumber(ParseNumber(low));
  if (misread) {
    details.push_back("  " + std::string(lowKey) + " is read as " + lowValue + ", " + beyond + " " +
                      highKey + " = " + ShortNumber(ParseNumber(high)));
  } else {
    details.push_back(Named(lowKey, low) + " lies " + beyond + " " + highKey + " = " + high +
                      ": swap them");
  }
  return details;
}

std::vector<std::string> EmptyFieldDetails(const SceneryJob& job) {
  std::vector<std::string> details;
  for (const Field& field : kRequiredFields) {
    if (!(job.*field.text).empty()) continue;
    details.push_back("  " + std::string(field.key) + " in [" + field.section + "] (" +
                      field.holds + ") is empty");
  }
  return details;
}

std::vector<std::string> ImageCountDetails(const SceneryJob& job) {
  std::vector<std::string> details;
  for (const auto& [key, text, what] : {std::tuple{"LonImages", &job.LonImages, "columns"},
                                        std::tuple{"LatImages", &job.LatImages, "rows"}}) {
    if (ParseNumber(*text) > 0) continue;
    std::string fault = NumberFault(*text);
    if (fault.empty()) fault = std::string("the number of image ") + what + " must be above 0";
    details.push_back(Named(key, *text) + ": " + fault);
  }
  return details;
}

std::vector<std::string> CommaDetails(const SceneryJob& job) {
  std::vector<std::string> details;
  for (const auto& [key, text] :
       {std::pair{"NearLOD", &job.NearLOD}, std::pair{"FarLOD", &job.FarLOD},
        std::pair{"LonWest", &job.LonWest}, std::pair{"LonEast", &job.LonEast},
        std::pair{"LatNorth", &job.LatNorth}, std::pair{"LatSouth", &job.LatSouth}}) {
    if (text->find(',') != std::string::npos) {
      details.push_back(Named(key, *text) + ": a comma where a period is needed");
    }
  }
  return details;
}

struct PathField {
  const char* what;
  const std::string* path;
  bool needed;
};

std::vector<std::string> BlankPathDetails(const ToolPaths& paths, bool needs7zip,
                                          std::string_view blank) {
  std::vector<std::string> details;
  const PathField fields[] = {{"The X-Plane folder", &paths.XPlanePath, true},
                              {"The DSF converter", &paths.DSFToolPath, true},
                              {"The 7-Zip program", &paths.SevenZipPath, needs7zip}};
  for (const PathField& field : fields) {
    if (!field.needed || *field.path != blank) continue;
    std::string line = "  " + std::string(field.what) + " path (" +
                       (field.path == &paths.XPlanePath    ? "Xplane"
                        : field.path == &paths.DSFToolPath ? "DSFTool"
                                                           : "7zip") +
                       " in [Paths]) is " + (blank.empty() ? "empty" : "\"Not Found\"");
    if (field.path == &paths.SevenZipPath) line += ": X-Plane 10 to 12 tiles are 7-Zip-packed";
    details.push_back(line);
  }
  return details;
}

// A relative path is taken from the current folder, which a user who started the program
// elsewhere may not expect.
std::vector<std::string> RelativePathDetails(const ToolPaths& paths, bool needs7zip) {
  for (const std::string* path : {&paths.XPlanePath, &paths.DSFToolPath, &paths.SevenZipPath}) {
    if (path == &paths.SevenZipPath && !needs7zip) continue;
    if (!path->empty() && path->front() != '/' && path->front() != '\\' &&
        !(path->size() > 1 && (*path)[1] == ':')) {
      return {"  Relative paths are taken from the current folder, " + CurrentFolder()};
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> ProblemDetails(std::string_view message, const SceneryJob& job,
                                        const ToolPaths& paths) {
  const bool needs7zip = IsVersion10OrLater(job.Version);
  if (message == kEmptyFieldsMessage) return EmptyFieldDetails(job);
  if (message == kPathsNotChosenMessage) return BlankPathDetails(paths, needs7zip, "Not Found");
  if (message == kPathBlankMessage) return BlankPathDetails(paths, needs7zip, "");
  if (message == kLongitudeOrderMessage) {
    return OrderDetails("LonWest", job.LonWest, "LonEast", job.LonEast, "east of");
  }
  if (message == kLatitudeOrderMessage) {
    return OrderDetails("LatSouth", job.LatSouth, "LatNorth", job.LatNorth, "north of");
  }
  if (message == kImageCountMessage) return ImageCountDetails(job);
  if (message == kDecimalCommaMessage) return CommaDetails(job);
  if (message == kPathsIncorrectMessage) return RelativePathDetails(paths, needs7zip);
  return {};
}

}  // namespace veltrana
