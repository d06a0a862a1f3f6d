#include "job/validation.h"

#include "planning/number_text.h"
#include "platform/file_ops.h"

namespace veltrana {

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

std::optional<std::string> ValidateJob(const SceneryJob& job, const ToolPaths& paths) {
  auto fail = [](std::string_view message) { return std::optional<std::string>(message); };
  const bool needs7zip = IsVersion10Or11(job.Version);

  for (const std::string* field :
       {&job.Scenery, &job.LonImages, &job.LatImages, &job.LonWest, &job.LonEast, &job.LatSouth,
        &job.LatNorth, &job.NearLOD, &job.FarLOD}) {
    if (field->empty()) return fail(kEmptyFieldsMessage);
  }
  const std::string notFound = "Not Found";
  if (paths.XPlanePath == notFound || paths.DSFToolPath == notFound ||
      (paths.SevenZipPath == notFound && needs7zip)) {
    return fail(kPathsNotChosenMessage);
  }
  if (paths.XPlanePath.empty() || paths.DSFToolPath.empty() ||
      (paths.SevenZipPath.empty() && needs7zip)) {
    return fail(kPathBlankMessage);
  }
  if (ParseNumber(job.LonWest) > ParseNumber(job.LonEast)) return fail(kLongitudeOrderMessage);
  if (ParseNumber(job.LatSouth) > ParseNumber(job.LatNorth)) return fail(kLatitudeOrderMessage);
  if (!(ParseNumber(job.LonImages) > 0) || !(ParseNumber(job.LatImages) > 0)) {
    return fail(kImageCountMessage);
  }
  for (const std::string* field :
       {&job.NearLOD, &job.FarLOD, &job.LonWest, &job.LonEast, &job.LatNorth, &job.LatSouth}) {
    if (field->find(',') != std::string::npos) return fail(kDecimalCommaMessage);
  }
  if ((needs7zip && !FileExists(paths.SevenZipPath)) || !FileExists(paths.DSFToolPath) ||
      !FolderExists(paths.XPlanePath)) {
    return fail(kPathsIncorrectMessage);
  }
  if (SceneryNameLeavesCustomScenery(job.Scenery)) return fail(kSceneryNameMessage);
  return std::nullopt;
}

}  // namespace veltrana
