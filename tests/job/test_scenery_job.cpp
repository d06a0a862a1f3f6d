#include <gtest/gtest.h>

#include "job/scenery_job.h"

namespace veltrana {
namespace {

TEST(SceneryJob, StartsWithTheWindowsInitialValues) {
  const SceneryJob job;
  EXPECT_EQ(job.Scenery, "");
  EXPECT_EQ(job.LonImages, "");
  EXPECT_EQ(job.LatImages, "");
  EXPECT_EQ(job.XImageStart, "1");
  EXPECT_EQ(job.YImageStart, "1");
  EXPECT_EQ(job.LatNorth, "");
  EXPECT_EQ(job.LatSouth, "");
  EXPECT_EQ(job.LonEast, "");
  EXPECT_EQ(job.LonWest, "");
  EXPECT_EQ(job.NearLOD, "0.0");
  EXPECT_EQ(job.FarLOD, "-1.0");

  EXPECT_EQ(job.CoordsType, CoordinatesBasis::EntireArea);
  EXPECT_EQ(job.Method, PlacementMethod::NewMesh);
  EXPECT_EQ(job.Version, XPlaneVersion::V11);
  EXPECT_EQ(job.ImageryLatitude, LatitudeSpacing::Linear);
  EXPECT_EQ(ImageSizeText(job), "1024");
  EXPECT_EQ(ImageTypeText(job), "DDS");
  EXPECT_EQ(LayerGroupText(job), "taxiways");
  EXPECT_EQ(LayerOffsetText(job), "-1");
  EXPECT_EQ(VersionText(job), "11");

  EXPECT_FALSE(job.CoverWater);
  EXPECT_FALSE(job.LITtextures);
  EXPECT_FALSE(job.LITonly);
  EXPECT_FALSE(job.NewBlock);
  EXPECT_FALSE(job.UseOverlays);

  const ToolPaths paths;
  EXPECT_EQ(paths.XPlanePath, "");
  EXPECT_EQ(paths.DSFToolPath, "");
  EXPECT_EQ(paths.SevenZipPath, "");
}

SceneryJob FilledJob(bool litOnly) {
  SceneryJob job;
  job.Scenery = "KSTF";
  job.LonImages = "4";
  job.LatImages = "3";
  job.XImageStart = "7";
  job.YImageStart = "9";
  job.LatNorth = "33.9";
  job.LatSouth = "33.1";
  job.LonEast = "-88.4";
  job.LonWest = "-88.6";
  job.NearLOD = "500";
  job.FarLOD = "20000";
  job.CoordsType = CoordinatesBasis::SouthWesternImage;
  job.Method = PlacementMethod::DrapedPoly;
  job.Version = XPlaneVersion::V9;
  job.ImageryLatitude = LatitudeSpacing::Mercator;
  job.ImageSize = 5;
  job.ImageType = 0;
  job.LayerGroup = 9;
  job.LayerOffset = 0;
  job.CoverWater = true;
  job.LITtextures = true;
  job.LITonly = litOnly;
  job.NewBlock = true;
  job.UseOverlays = true;
  return job;
}

TEST(ResetJob, ReturnsTheInitialJobWithImageSize2048) {
  SceneryJob expected;
  expected.ImageSize = 1;
  const SceneryJob reset = ResetJob(FilledJob(false));
  EXPECT_EQ(reset, expected);
  EXPECT_EQ(ImageSizeText(reset), "2048");
}

TEST(ResetJob, KeepsTheLitOnlyState) {
  EXPECT_TRUE(ResetJob(FilledJob(true)).LITonly);
  EXPECT_FALSE(ResetJob(FilledJob(false)).LITonly);
}

TEST(PatchFlagText, IsTwoForOverlaysAndOneOtherwise) {
  SceneryJob job;
  EXPECT_EQ(PatchFlagText(job), "1");
  job.UseOverlays = true;
  EXPECT_EQ(PatchFlagText(job), "2");
}

TEST(SceneryJob, ChoicesHaveTheirListTextsAndFileCodes) {
  SceneryJob job;
  const std::string_view versions[] = {"8", "9", "10", "11", "12"};
  for (int i = 0; i < 5; ++i) {
    job.Version = static_cast<XPlaneVersion>(i);
    EXPECT_EQ(VersionText(job), versions[i]);
  }
  job.ImageSize = 0;
  EXPECT_EQ(ImageSizeText(job), "4096");
  job.ImageSize = 12;
  EXPECT_EQ(ImageSizeText(job), "1");
  job.ImageType = 0;
  EXPECT_EQ(ImageTypeText(job), "PNG");
  job.LayerGroup = 0;
  EXPECT_EQ(LayerGroupText(job), "cars");
  job.LayerGroup = 10;
  EXPECT_EQ(LayerGroupText(job), "terrain");
  job.LayerOffset = 0;
  EXPECT_EQ(LayerOffsetText(job), "2");
  job.LayerOffset = 4;
  EXPECT_EQ(LayerOffsetText(job), "-2");

  EXPECT_EQ(CoordsTypeCode(CoordinatesBasis::EntireArea), "EA");
  EXPECT_EQ(CoordsTypeCode(CoordinatesBasis::SouthWesternImage), "SW");
  EXPECT_EQ(MethodCode(PlacementMethod::NewMesh), "1");
  EXPECT_EQ(MethodCode(PlacementMethod::DrapedPoly), "2");
  EXPECT_EQ(ImageryLatitudeCode(LatitudeSpacing::Linear), "1");
  EXPECT_EQ(ImageryLatitudeCode(LatitudeSpacing::Mercator), "2");
  EXPECT_EQ(YesNo(true), "yes");
  EXPECT_EQ(YesNo(false), "no");
}

TEST(SceneryJob, VersionTestsHaveThreeForms) {
  EXPECT_FALSE(IsVersion9OrLater(XPlaneVersion::V8));
  EXPECT_TRUE(IsVersion9OrLater(XPlaneVersion::V9));
  EXPECT_TRUE(IsVersion9OrLater(XPlaneVersion::V11));
  EXPECT_TRUE(IsVersion9(XPlaneVersion::V9));
  EXPECT_FALSE(IsVersion9(XPlaneVersion::V10));
  EXPECT_FALSE(IsVersion10OrLater(XPlaneVersion::V9));
  EXPECT_TRUE(IsVersion10OrLater(XPlaneVersion::V10));
  EXPECT_TRUE(IsVersion10OrLater(XPlaneVersion::V11));
}

TEST(RunModeText, NamesTheModes) {
  EXPECT_EQ(RunModeText(RunMode::None), "");
  EXPECT_EQ(RunModeText(RunMode::XPlane), "xplane");
  EXPECT_EQ(RunModeText(RunMode::Ac3d), "ac3d");
  EXPECT_EQ(RunModeText(RunMode::Batch), "batch");
}

}  // namespace
}  // namespace veltrana
