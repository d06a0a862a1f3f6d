// The area and the image counts an import chooses from its sources.
#include <gtest/gtest.h>

#include "base/number_text.h"
#include "imagery/imagery_fixture.h"
#include "imagery/import_area.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// Two WGS 84 tiles of 0.0011° × 0.001° pixels in an L: a strip along the south and a taller
// block on its western part.
class ImportArea : public ::testing::Test {
 protected:
  ImportArea() {
    const std::string south = (dir_.path() / "south.tif").string();
    const std::string west = (dir_.path() / "west.tif").string();
    testing::MakeSource(south, testing::Wgs84Recipe({-87.54, -87.43, 33.52, 33.56}, 100, 40));
    testing::MakeSource(west, testing::Wgs84Recipe({-87.54, -87.48, 33.56, 33.61}, 60, 50));
    sources_ = {DescribeSource(south), DescribeSource(west)};
  }
  const GdalSession gdal_;
  testing::TempDir dir_;
  std::vector<SourceInfo> sources_;
};

void ExpectRect(const Rect& got, const Rect& want) {
  EXPECT_EQ(AreaText(got), AreaText(want));
}

TEST_F(ImportArea, TheOuterBoundsHoldEverySource) {
  ExpectRect(OuterBounds(sources_), {-87.54, -87.43, 33.52, 33.61});
}

TEST_F(ImportArea, TheCoveredRectangleIsTheLargestOneInWholePixels) {
  ExpectRect(CoveredRect(sources_), {-87.54, -87.48, 33.52, 33.61});
}

TEST_F(ImportArea, AnAreaMustLieOnDataEverywhere) {
  EXPECT_NO_THROW(CheckAreaCovered(sources_, {-87.53, -87.49, 33.53, 33.60}));
  EXPECT_NO_THROW(CheckAreaCovered(sources_, {-87.54, -87.48, 33.52, 33.61}));
  try {
    CheckAreaCovered(sources_, {-87.53, -87.44, 33.53, 33.59});
    FAIL() << "no error";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("would leave images partly empty"), std::string::npos);
  }
  EXPECT_NO_THROW(CheckAreaOverlapped(sources_, {-87.45, -87.40, 33.50, 33.53}));
  EXPECT_THROW(CheckAreaOverlapped(sources_, {-87.47, -87.40, 33.57, 33.60}), ImportError);
}

TEST(ChooseImageCount, TakesTheCountWhosePixelsComeClosestToTheSources) {
  struct Case {
    double metres;
    int size;
    double resolution;
    int count;
  };
  for (const Case& k : {Case{10000, 2048, 0.5, 10},  // 9.77: 0.488 m is closer than 0.543 m
                        Case{10000, 2048, 0.3, 16},  // 16.3
                        Case{10000, 1024, 50.0, 1},  // one image is already too fine
                        Case{4096, 64, 1.0, 64},     // exactly
                        Case{100, 64, 1.0, 2}}) {    // 1.56: 0.78 m beats 1.56 m
    EXPECT_EQ(ChooseImageCount(k.metres, k.size, k.resolution), k.count) << k.metres;
  }
}

}  // namespace
}  // namespace veltrana
