// What an import reads from a source: georeferencing from the file or from a world file and a
// .prj, the bands, the outline, the ground resolution and where the data lies.
#include <gtest/gtest.h>

#include "imagery/image_sources.h"
#include "imagery/imagery_fixture.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

const Rect kEncode{-87.6, -87.4, 33.5, 33.7};

class ImageSources : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  const GdalSession gdal_;
  testing::TempDir dir_;
};

TEST_F(ImageSources, AWorldFileAndAPrjGiveTheSameAsAGeoTiff) {
  const testing::SourceRecipe recipe = testing::UtmRecipe(447000, 3720500, 50, 40, 30, kEncode);
  testing::MakeSource(Path("utm.tif"), recipe);
  testing::MakeSource(Path("utm.png"), recipe, true);
  const SourceInfo tif = DescribeSource(Path("utm.tif"));
  const SourceInfo png = DescribeSource(Path("utm.png"));
  for (const SourceInfo* s : {&tif, &png}) {
    EXPECT_EQ(s->width, 40);
    EXPECT_EQ(s->height, 30);
    EXPECT_FALSE(s->geographic);
    EXPECT_NEAR(s->resolution, 50.0, 0.1);  // ground metres near the zone's middle
    EXPECT_EQ(s->colourBands, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(s->alphaBand, 0);
    EXPECT_TRUE(s->mask.empty());
    // The north-west corner (447000, 3720500) through `gdaltransform -s_srs EPSG:32616 -t_srs
    // EPSG:4326`.
    EXPECT_NEAR(s->footprint.west, -87.5714, 1e-4);
    EXPECT_NEAR(s->footprint.north, 33.6230, 1e-4);
  }
}

TEST_F(ImageSources, AnAlphaBandMarksWhereTheDataLies) {
  testing::SourceRecipe recipe = testing::Wgs84Recipe({-87.5, -87.4, 33.5, 33.6}, 10, 10);
  recipe.transparentRows = 3;
  testing::MakeSource(Path("rgba.tif"), recipe);
  const SourceInfo s = DescribeSource(Path("rgba.tif"));
  EXPECT_TRUE(s.geographic);
  EXPECT_EQ(s.alphaBand, 4);
  const std::vector<double> lons{-87.45, -87.45, -87.45, -87.3};
  const std::vector<double> lats{33.55, 33.575, 33.505, 33.55};
  std::vector<unsigned char> covered(4, 0);
  MarkCoveredPoints(s, lons, lats, covered);
  EXPECT_EQ(covered, (std::vector<unsigned char>{1, 0, 1, 0}));  // row 2 is transparent
}

TEST_F(ImageSources, ASourceThatCannotServeGivesAMessageNamingIt) {
  testing::WriteFile(Path("text.tif"), "not an image");
  GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDatasetUniquePtr wide(tiff->Create(Path("wide.tif").c_str(), 4, 4, 3, GDT_UInt16, nullptr));
  double geo[6] = {-87.5, 0.01, 0, 33.5, 0, -0.01};
  wide->SetGeoTransform(geo);
  const OGRSpatialReference wgs84 = testing::EpsgSrs(4326);
  wide->SetSpatialRef(&wgs84);
  wide.reset();
  const std::pair<std::string, std::string> cases[] = {
      {"text.tif", "cannot be read"},
      {"wide.tif", "does not hold 8-bit pixels"},
  };
  for (const auto& [name, message] : cases) {
    try {
      DescribeSource(Path(name));
      ADD_FAILURE() << name;
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + Path(name) + "\" " + message), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace veltrana
