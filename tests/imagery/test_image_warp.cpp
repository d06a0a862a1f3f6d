// One texture warped from its sources: transparent where no source lies, seamless where two
// tiles meet.
#include <gtest/gtest.h>

#include "imagery/image_warp.h"
#include "imagery/imagery_fixture.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

TEST(WarpImage, LeavesWhatNoSourceCoversTransparentAndJoinsTilesWithoutASeam) {
  const GdalSession gdal;
  testing::TempDir dir;
  const Rect encode{-87.6, -87.4, 33.5, 33.6};
  testing::SourceRecipe west = testing::Wgs84Recipe({-87.60, -87.55, 33.50, 33.60}, 50, 100);
  testing::SourceRecipe middle = testing::Wgs84Recipe({-87.55, -87.50, 33.50, 33.60}, 50, 100);
  west.encode = encode;
  middle.encode = encode;
  testing::MakeSource(dir.path() / "west.tif", west);
  testing::MakeSource(dir.path() / "middle.tif", middle);
  const std::vector<SourceInfo> sources{DescribeSource((dir.path() / "west.tif").string()),
                                        DescribeSource((dir.path() / "middle.tif").string())};
  // 0.15° across 64 pixels: the eastern third lies beyond the tiles.
  const std::atomic<bool> noCancel{false};
  const std::optional<RgbaImage> warped =
      WarpImage({&sources[0], &sources[1]}, {-87.60, -87.45, 33.50, 33.60}, 64, noCancel);
  ASSERT_TRUE(warped.has_value());
  const RgbaImage& image = *warped;
  ASSERT_EQ(image.width, 64);
  const auto at = [&](int x, int y) { return &image.pixels[(std::size_t(y) * 64 + x) * 4]; };
  for (int y = 0; y < 64; y += 7) {
    for (int x = 0; x < 64; ++x) {
      const double lon = -87.60 + (x + 0.5) * 0.15 / 64;
      if (lon < -87.501) {
        EXPECT_EQ(at(x, y)[3], 255) << x << " " << y;
        EXPECT_NEAR(at(x, y)[0], 255 * (lon + 87.6) / 0.2, 1.5) << x << " " << y;
      } else if (lon > -87.499) {
        EXPECT_EQ(at(x, y)[3], 0) << x << " " << y;
      }
    }
  }
  EXPECT_FALSE(image.Opaque());
}

// A worker's warper keeps its sources and transformers from texture to texture: each texture
// comes out as a warper of its own makes it, whatever it warped before.
TEST(TextureWarper, WarpsEachTextureAsAFreshWarperDoes) {
  const GdalSession gdal;
  testing::TempDir dir;
  const Rect area{-87.60, -87.50, 33.50, 33.60};
  testing::SourceRecipe recipe = testing::Wgs84Recipe(area, 100, 100);
  testing::MakeSource(dir.path() / "s.tif", recipe);
  const SourceInfo source = DescribeSource((dir.path() / "s.tif").string());
  const std::vector<Rect> textures{{-87.60, -87.55, 33.55, 33.60},
                                   {-87.55, -87.50, 33.50, 33.55},
                                   {-87.52, -87.47, 33.58, 33.63}};
  const std::atomic<bool> noCancel{false};
  TextureWarper kept({&source});
  for (const Rect& r : textures) {
    const std::optional<RgbaImage> reused = kept.Warp(r, 32, 32, noCancel);
    const std::optional<RgbaImage> fresh = WarpImage({&source}, r, 32, noCancel);
    ASSERT_TRUE(reused && fresh);
    EXPECT_EQ(reused->pixels, fresh->pixels) << r.west << " " << r.south;
    EXPECT_EQ(reused->width, 32);
  }
}

}  // namespace
}  // namespace veltrana
