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

// A texture under one opaque source is sampled by our own cubic kernel, not GDAL's warper; the
// two must agree on a sharp, rotated, enlarged picture (a UTM source of random 3 × 3-pixel
// blocks, 1.6 texture pixels to a source pixel): the same level or one apart (the last bit of
// float against double sums), nowhere more. A grey source (one band, read three times over) is
// sampled the same way.
TEST(TextureWarper, SamplesAnOpaqueSourceAsGdalsWarperDoes) {
  for (const int bands : {3, 1}) {
    SCOPED_TRACE(bands);
    const GdalSession gdal;
    testing::TempDir dir;
    const int side = 400;
    GDALDatasetUniquePtr mem(GetGDALDriverManager()->GetDriverByName("MEM")->Create(
        "", side, side, bands, GDT_Byte, nullptr));
    std::vector<unsigned char> pixels(std::size_t(side) * side * 3);
    std::uint32_t state = 12345;
    std::vector<unsigned char> blocks(std::size_t(side / 3 + 1) * (side / 3 + 1) * 3);
    for (unsigned char& b : blocks) {
      state = state * 1664525u + 1013904223u;
      b = static_cast<unsigned char>(state >> 24);
    }
    for (int band = 0; band < bands; ++band) {
      for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
          pixels[(std::size_t(band) * side + r) * side + c] =
              blocks[(std::size_t(r / 3) * (side / 3 + 1) + c / 3) * 3 + band];
        }
      }
    }
    ASSERT_EQ(mem->RasterIO(GF_Write, 0, 0, side, side, pixels.data(), side, side, GDT_Byte, bands,
                            nullptr, 0, 0, 0, nullptr),
              CE_None);
    double geo[6] = {440000, 2.0, 0, 3730000, 0, -2.0};
    mem->SetGeoTransform(geo);
    const OGRSpatialReference utm = testing::EpsgSrs(32616);
    mem->SetSpatialRef(&utm);
    const std::string path = (dir.path() / "blocks.tif").string();
    GDALDatasetUniquePtr(GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(
        path.c_str(), mem.get(), FALSE, nullptr, nullptr, nullptr));
    const SourceInfo source = DescribeSource(path);
    // Inside the source's outline with room to spare; 256 pixels over about 320 metres.
    const Rect bounds{-87.6450, -87.64155, 33.7030, 33.70588};
    const std::atomic<bool> noCancel{false};
    TextureWarper own({&source});
    TextureWarper general({&source});
    general.SetOpaqueSampling(false);
    // Also a source 1.02 times finer than the texture, where GDAL's warper keeps its 4 × 4 kernel.
    const Rect finer{-87.6460, -87.6460 + 0.00345 * 1.6 * 1.02, 33.7025,
                     33.7025 + 0.00288 * 1.6 * 1.02};
    for (const Rect& r : {bounds, finer}) {
      const std::optional<RgbaImage> a = own.Warp(r, 256, 256, noCancel);
      const std::optional<RgbaImage> b = general.Warp(r, 256, 256, noCancel);
      ASSERT_TRUE(a && b);
      int apart = 0;
      int most = 0;
      for (std::size_t i = 0; i < a->pixels.size(); ++i) {
        const int d = std::abs(int(a->pixels[i]) - int(b->pixels[i]));
        most = std::max(most, d);
        apart += d != 0;
      }
      EXPECT_LE(most, 1);
      EXPECT_LT(apart, int(a->pixels.size() / 100)) << apart << " of " << a->pixels.size();
      EXPECT_TRUE(a->Opaque());
    }
    EXPECT_EQ(own.OpaqueSampled(), 2);
    EXPECT_EQ(general.OpaqueSampled(), 0);
    // Past the source's eastern edge, from a source 1.1 times finer, and from one 4 times finer:
    // GDAL's warper, which leaves the first partly transparent and widens its kernel for the
    // others.
    const Rect beyond{-87.6400, -87.6365, 33.7030, 33.70588};
    const Rect tooFine{-87.6460, -87.6460 + 0.00345 * 1.6 * 1.1, 33.7025,
                       33.7025 + 0.00288 * 1.6 * 1.1};
    const Rect whole{-87.6460, -87.6405, 33.7025, 33.7070};
    for (const auto& [r, size] :
         {std::pair{beyond, 256}, std::pair{tooFine, 256}, std::pair{whole, 64}}) {
      const std::optional<RgbaImage> c = own.Warp(r, size, size, noCancel);
      const std::optional<RgbaImage> d = general.Warp(r, size, size, noCancel);
      ASSERT_TRUE(c && d);
      EXPECT_EQ(c->pixels, d->pixels);
    }
    EXPECT_EQ(own.OpaqueSampled(), 2);
  }
}

}  // namespace
}  // namespace veltrana
