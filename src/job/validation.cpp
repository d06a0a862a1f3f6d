#include "job/validation.h"

#include "base/number_text.h"
#include "base/utf8.h"
#include "job/validation_details.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The integer rule of counts and start numbers (optional leading spaces, optional sign, decimal
// digits and nothing else) without the 32-bit limit of the conversion itself, so that a number
// past that limit can be named as such. Magnitudes stop growing at 10^15, far past every limit.
std::optional<long long> WideInteger(std::string_view text) {
  constexpr long long kCap = 1000000000000000;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (value < kCap) value = value * 10 + (c - '0');
  }
  if (value > kCap) value = kCap;
  return negative ? -value : value;
}

// The lines after the paths message: each wrong path, named, and what is wrong with it.
std::vector<std::string> PathDetails(const ToolPaths& paths, bool needs7zip) {
  std::vector<std::string> details;
  const auto program = [&](std::string_view what, const std::string& path) {
    if (FileExists(path)) return;
    const std::string named = "  The " + std::string(what) + " \"" + path + "\"";
    details.push_back(named +
                      (FolderExists(path) ? " is a folder, not a program." : " does not exist."));
  };
  if (needs7zip) program("7-Zip program", paths.SevenZipPath);
  program("DSF converter", paths.DSFToolPath);
  if (!FolderExists(paths.XPlanePath)) {
    const std::string named = "  The X-Plane folder \"" + paths.XPlanePath + "\"";
    details.push_back(
        named + (FileExists(paths.XPlanePath) ? " is a file, not a folder." : " does not exist."));
  }
  return details;
}

// The image numbers of one axis fit a signed 32-bit integer, when the start is an integer.
std::optional<std::string> ImageNumberProblem(bool columns, const std::string& startText,
                                              const std::string& countText) {
  const std::optional<long long> start = WideInteger(startText);
  if (!start) return std::nullopt;
  if (*start < kSmallestImageNumber) return ImageNumbersTooLowMessage(columns, startText);
  // Counts that are not integers end the run in the preparation; the start alone is checked.
  const std::optional<long long> count = WideInteger(countText);
  const long long last = *start + (count && *count > 0 ? *count - 1 : 0);
  if (last > kLargestImageNumber) return ImageNumbersTooHighMessage(columns, startText, countText);
  return std::nullopt;
}

}  // namespace

std::string NotANumberMessage(std::string_view field, std::string_view text) {
  return "The \"" + std::string(field) + "\" field is not a number (\"" + std::string(text) +
         "\").  Please correct it and try again.";
}

std::string TooManyImagesMessage(std::string_view lonImages, std::string_view latImages) {
  return "Your image grid of " + std::string(TrimSpaces(lonImages)) + " by " +
         std::string(TrimSpaces(latImages)) + " images has more than " +
         FormatNumber(static_cast<double>(kMaxImages), 1, 0) +
         " images.  Please correct the \"number of images\" fields and try again.";
}

std::string ImageNumbersTooHighMessage(bool columns, std::string_view start,
                                       std::string_view count) {
  return std::string(columns ? "The column" : "The row") + " numbers run past " +
         FormatNumber(static_cast<double>(kLargestImageNumber), 1, 0) + " (\"" +
         (columns ? "XImageStart" : "YImageStart") + "\" " + std::string(TrimSpaces(start)) +
         " with \"" + (columns ? "LonImages" : "LatImages") + "\" " +
         std::string(TrimSpaces(count)) + ").  Please correct them and try again.";
}

std::string ImageNumbersTooLowMessage(bool columns, std::string_view start) {
  return std::string(columns ? "The column" : "The row") + " numbers start below " +
         FormatNumber(static_cast<double>(kSmallestImageNumber), 1, 0) + " (\"" +
         (columns ? "XImageStart" : "YImageStart") + "\" " + std::string(TrimSpaces(start)) +
         ").  Please correct it and try again.";
}

bool SceneryNameLeavesCustomScenery(std::string_view scenery) {
  if (!scenery.empty() && (scenery.front() == '/' || scenery.front() == '\\')) return true;
  if (scenery.size() >= 2 && scenery[1] == ':') {
    const char c = scenery[0];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  std::size_t start = 0;
  while (start <= scenery.size()) {
    std::size_t end = scenery.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = scenery.size();
    if (scenery.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool SceneryNameIsPlainText(std::string_view scenery) {
  while (!scenery.empty()) {
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(scenery, code);
    if (length == 0 || code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
    scenery.remove_prefix(length);
  }
  return true;
}

bool SceneryNameIsFolderInsideCustomScenery(std::string_view scenery) {
  if (SceneryNameLeavesCustomScenery(scenery)) return false;
  // "." is Custom Scenery itself, and an empty part ("KSTF/", "a//b", or a name of spaces only)
  // names no folder of its own.
  std::size_t start = 0;
  while (start <= scenery.size()) {
    std::size_t end = scenery.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = scenery.size();
    const std::string_view part = scenery.substr(start, end - start);
    if (part == "." || TrimSpaces(part).empty()) return false;
    start = end + 1;
  }
  return true;
}

bool SceneryNameIsSharedPackage(std::string_view scenery) {
  while (!scenery.empty() && (scenery.back() == ' ' || scenery.back() == '.')) {
    scenery.remove_suffix(1);
  }
  const auto sameName = [scenery](std::string_view name) {
    if (scenery.size() != name.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
      const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      };
      if (lower(scenery[k]) != lower(name[k])) return false;
    }
    return true;
  };
  return sameName(kOverlayPackage) || sameName(kExcludePackage);
}

std::optional<std::string> XPlaneFolderProblem(const std::string& xplanePath) {
  std::string_view name = xplanePath;
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "custom scenery") {
    return "Your X-Plane folder \"" + xplanePath +
           "\" is a Custom Scenery folder itself.  Please choose the folder above it, where "
           "X-Plane is installed, and try again.";
  }
  if (!FolderExists(JoinPath({xplanePath, "Custom Scenery"}))) {
    return "Your X-Plane folder \"" + xplanePath +
           "\" holds no Custom Scenery folder.  Please choose the folder where X-Plane is "
           "installed (the one that holds Custom Scenery) and try again.";
  }
  return std::nullopt;
}

namespace {

std::optional<ValidationProblem> Fail(std::string message, std::vector<std::string> details = {}) {
  return ValidationProblem{std::move(message), std::move(details)};
}

// The checks of the job's fields and the tool paths, in the order the messages rank them.
std::optional<ValidationProblem> FieldOrPathProblem(const SceneryJob& job, const ToolPaths& paths) {
  const auto fail = [](std::string message, std::vector<std::string> details = {}) {
    return Fail(std::move(message), std::move(details));
  };
  const bool needs7zip = IsVersion10OrLater(job.Version);

  for (const std::string* field :
       {&job.Scenery, &job.LonImages, &job.LatImages, &job.LonWest, &job.LonEast, &job.LatSouth,
        &job.LatNorth, &job.NearLOD, &job.FarLOD}) {
    if (field->empty()) return fail(std::string(kEmptyFieldsMessage));
  }
  const std::string notFound = "Not Found";
  if (paths.XPlanePath == notFound || paths.DSFToolPath == notFound ||
      (paths.SevenZipPath == notFound && needs7zip)) {
    return fail(std::string(kPathsNotChosenMessage));
  }
  if (paths.XPlanePath.empty() || paths.DSFToolPath.empty() ||
      (paths.SevenZipPath.empty() && needs7zip)) {
    return fail(std::string(kPathBlankMessage));
  }
  if (ParseNumber(job.LonWest) > ParseNumber(job.LonEast)) {
    return fail(std::string(kLongitudeOrderMessage));
  }
  if (ParseNumber(job.LatSouth) > ParseNumber(job.LatNorth)) {
    return fail(std::string(kLatitudeOrderMessage));
  }
  if (!(ParseNumber(job.LonImages) > 0) || !(ParseNumber(job.LatImages) > 0)) {
    return fail(std::string(kImageCountMessage));
  }
  for (const std::string* field :
       {&job.NearLOD, &job.FarLOD, &job.LonWest, &job.LonEast, &job.LatNorth, &job.LatSouth}) {
    if (field->find(',') != std::string::npos) return fail(std::string(kDecimalCommaMessage));
  }
  if ((needs7zip && !FileExists(paths.SevenZipPath)) || !FileExists(paths.DSFToolPath) ||
      !FolderExists(paths.XPlanePath)) {
    return fail(std::string(kPathsIncorrectMessage), PathDetails(paths, needs7zip));
  }
  if (!SceneryNameIsPlainText(job.Scenery)) {
    return fail(std::string(kSceneryNameCharactersMessage));
  }
  if (!SceneryNameIsFolderInsideCustomScenery(job.Scenery)) {
    return fail(std::string(kSceneryNameMessage));
  }
  // A package is only found directly inside Custom Scenery, and its folders are made one level
  // at a time, so a nested name would fail half-way through the run.
  if (job.Scenery.find_first_of("/\\") != std::string::npos) {
    return fail(std::string(kSceneryNameNestedMessage));
  }
  // Run as a package of its own, a run would replace what every other job keeps there.
  if (SceneryNameIsSharedPackage(job.Scenery)) return fail(std::string(kSceneryNameSharedMessage));
  if (auto message = XPlaneFolderProblem(paths.XPlanePath)) return fail(std::move(*message));
  return std::nullopt;
}

// The checks of the numbers themselves: each field a number, an area that is not empty, and
// image counts and numbers within range.
std::optional<ValidationProblem> NumberProblem(const SceneryJob& job) {
  const auto fail = [](std::string message) { return Fail(std::move(message)); };
  // The field checks read a text that is not a number as 0; "-88.42398x5" would then pass as a
  // longitude of 0 and spread the area over half the globe.
  const std::pair<const char*, const std::string*> numbers[] = {
      {"LonWest", &job.LonWest},     {"LonEast", &job.LonEast},    {"LatSouth", &job.LatSouth},
      {"LatNorth", &job.LatNorth},   {"NearLOD", &job.NearLOD},    {"FarLOD", &job.FarLOD},
      {"LonImages", &job.LonImages}, {"LatImages", &job.LatImages}};
  for (const auto& [name, text] : numbers) {
    if (ParseNumberStatus(*text).status != 0) return fail(NotANumberMessage(name, *text));
  }
  // Both coordinate bases make the area as wide as the typed longitudes are apart (times the
  // number of columns) and as high as the latitudes are apart, so equal ones leave it empty.
  if (ParseNumber(job.LonWest) == ParseNumber(job.LonEast) ||
      ParseNumber(job.LatSouth) == ParseNumber(job.LatNorth)) {
    return fail(std::string(kZeroAreaMessage));
  }
  // Counts that are not integers are left to the preparation's whole-number message.
  const std::optional<long long> lonImages = WideInteger(job.LonImages);
  const std::optional<long long> latImages = WideInteger(job.LatImages);
  if (lonImages && latImages && *lonImages > 0 && *latImages > 0 &&
      *lonImages > kMaxImages / *latImages) {
    return fail(TooManyImagesMessage(job.LonImages, job.LatImages));
  }
  if (auto problem = ImageNumberProblem(true, job.XImageStart, job.LonImages)) {
    return fail(*problem);
  }
  if (auto problem = ImageNumberProblem(false, job.YImageStart, job.LatImages)) {
    return fail(*problem);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ValidationProblem> ValidateJob(const SceneryJob& job, const ToolPaths& paths) {
  std::optional<ValidationProblem> problem = FieldOrPathProblem(job, paths);
  if (!problem) problem = NumberProblem(job);
  // The fixed messages do not say which field or path they mean; the lines after them do.
  if (problem) {
    for (std::string& line : ProblemDetails(problem->message, job, paths)) {
      problem->details.push_back(std::move(line));
    }
  }
  return problem;
}

}  // namespace veltrana
