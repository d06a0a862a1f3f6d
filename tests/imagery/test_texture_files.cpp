// DDS and PNG textures: the DDS header, the format by transparency, the mipmap chain and the row
// order X-Plane reads; the PNG's bands.
#include <gtest/gtest.h>
#include <squish.h>

#include <cstdint>

#include "imagery/imagery_fixture.h"
#include "imagery/texture_files.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// A side × side image whose top half is red and bottom half blue; `alpha` everywhere.
RgbaImage TwoHalves(int side, unsigned char alpha) {
  RgbaImage image;
  image.width = side;
  image.height = side;
  image.pixels.resize(static_cast<std::size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      unsigned char* p = &image.pixels[(static_cast<std::size_t>(y) * side + x) * 4];
      p[0] = y < side / 2 ? 255 : 0;
      p[2] = y < side / 2 ? 0 : 255;
      p[3] = alpha;
    }
  }
  return image;
}

std::uint32_t Word(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

TEST(MipmapLevels, CountsDownToOnePixel) {
  EXPECT_EQ(MipmapLevels(1, 1), 1);
  EXPECT_EQ(MipmapLevels(64, 64), 7);
  EXPECT_EQ(MipmapLevels(2048, 2048), 12);
  EXPECT_EQ(MipmapLevels(8, 2), 4);
}

struct DdsCase {
  unsigned char alpha;
  const char* fourCc;
  int blockBytes;
};

class EncodeDdsFormats : public ::testing::TestWithParam<DdsCase> {};

TEST_P(EncodeDdsFormats, WritesTheHeaderTheChainAndTheRowsFromTheTopDown) {
  const DdsCase& k = GetParam();
  const std::string dds = EncodeDds(TwoHalves(16, k.alpha));
  EXPECT_EQ(dds.substr(0, 4), "DDS ");
  EXPECT_EQ(Word(dds, 4), 124u);                 // header size
  EXPECT_EQ(Word(dds, 8) & 0x20000u, 0x20000u);  // the mipmap count is set
  EXPECT_EQ(Word(dds, 12), 16u);                 // height
  EXPECT_EQ(Word(dds, 16), 16u);                 // width
  EXPECT_EQ(Word(dds, 20), 16u * k.blockBytes);  // bytes of the top level
  EXPECT_EQ(Word(dds, 28), 5u);                  // 16, 8, 4, 2, 1
  EXPECT_EQ(Word(dds, 80), 4u);                  // a FourCC format
  EXPECT_EQ(dds.substr(84, 4), k.fourCc);
  EXPECT_EQ(Word(dds, 108), 0x401008u);  // texture, mipmap, complex
  EXPECT_EQ(dds.size(), 128u + (16 + 4 + 1 + 1 + 1) * std::size_t(k.blockBytes));
  std::vector<unsigned char> top(16 * 16 * 4);
  const int flags = std::string(k.fourCc) == "DXT1" ? squish::kDxt1 : squish::kDxt5;
  squish::DecompressImage(top.data(), 16, 16, dds.data() + 128, flags);
  EXPECT_NEAR(top[3], k.alpha, 1);
  if (k.alpha == 0) return;              // DXT1 decodes transparent pixels as black
  EXPECT_EQ(top[0 * 4 + 0], 255);        // the first stored row: the top, red
  EXPECT_EQ(top[15 * 16 * 4 + 2], 255);  // the last: the bottom, blue
}

INSTANTIATE_TEST_SUITE_P(Transparency, EncodeDdsFormats,
                         ::testing::Values(DdsCase{255, "DXT1", 8}, DdsCase{0, "DXT1", 8},
                                           DdsCase{128, "DXT5", 16}, DdsCase{254, "DXT5", 16},
                                           DdsCase{1, "DXT5", 16}));

// A texture whose pixels are either opaque or wholly transparent keeps both exactly in DXT1's one
// bit of alpha.
TEST(EncodeDds, KeepsTransparentAndOpaquePixelsApartInDxt1) {
  RgbaImage image = TwoHalves(16, 255);
  for (std::size_t k = 0; k < image.pixels.size() / 2; k += 4) image.pixels[k + 3] = 0;
  const std::string dds = EncodeDds(image);
  ASSERT_EQ(dds.substr(84, 4), "DXT1");
  std::vector<unsigned char> top(16 * 16 * 4);
  squish::DecompressImage(top.data(), 16, 16, dds.data() + 128, squish::kDxt1);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(top[std::size_t(y) * 16 * 4 + 3], y < 8 ? 0 : 255) << y;
  }
  EXPECT_EQ(top[15 * 16 * 4 + 2], 255);  // the bottom rows stay blue
}

TEST(WritePng, WritesRgbWhenOpaqueAndRgbaOtherwise) {
  const GdalSession gdal;
  testing::TempDir dir;
  for (const unsigned char alpha : {255, 0}) {
    const std::string path = (dir.path() / ("t" + std::to_string(alpha) + ".png")).string();
    WritePng(TwoHalves(8, alpha), path);
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->GetRasterCount(), alpha == 255 ? 3 : 4);
    const testing::ReadImage image = testing::ReadPng(path);
    EXPECT_EQ(image.At(0, 0)[0], 255);  // the top row first, red
    EXPECT_EQ(image.At(0, 7)[2], 255);
  }
}

TEST(WritePng, ThrowsNamingAPathThatCannotBeWritten) {
  const GdalSession gdal;
  testing::TempDir dir;
  const std::string path = (dir.path() / "missing" / "t.png").string();
  try {
    WritePng(TwoHalves(8, 255), path);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

}  // namespace
}  // namespace veltrana
