#include "job/scenery_job.h"

namespace veltrana {

SceneryJob ResetJob(const SceneryJob& current) {
  SceneryJob job;
  job.ImageSize = 1;  // "2048"
  job.LITonly = current.LITonly;
  return job;
}

std::string_view ImageSizeText(const SceneryJob& job) {
  return kImageSizeList.at(job.ImageSize);
}
std::string_view ImageTypeText(const SceneryJob& job) {
  return kImageTypeList.at(job.ImageType);
}
std::string_view LayerGroupText(const SceneryJob& job) {
  return kLayerGroupList.at(job.LayerGroup);
}
std::string_view LayerOffsetText(const SceneryJob& job) {
  return kLayerOffsetList.at(job.LayerOffset);
}
std::string_view VersionText(const SceneryJob& job) {
  return kVersionList.at(static_cast<int>(job.Version));
}

std::string_view CoordsTypeCode(CoordinatesBasis basis) {
  return basis == CoordinatesBasis::EntireArea ? "EA" : "SW";
}
std::string_view MethodCode(PlacementMethod method) {
  return method == PlacementMethod::NewMesh ? "1" : "2";
}
std::string_view ImageryLatitudeCode(LatitudeSpacing spacing) {
  return spacing == LatitudeSpacing::Linear ? "1" : "2";
}
std::string_view YesNo(bool flag) {
  return flag ? "yes" : "no";
}

std::string_view PatchFlagText(const SceneryJob& job) {
  return job.UseOverlays ? "2" : "1";
}

std::string_view RunModeText(RunMode mode) {
  switch (mode) {
    case RunMode::XPlane:
      return "xplane";
    case RunMode::Ac3d:
      return "ac3d";
    case RunMode::Batch:
      return "batch";
    case RunMode::None:
      break;
  }
  return "";
}

}  // namespace veltrana
