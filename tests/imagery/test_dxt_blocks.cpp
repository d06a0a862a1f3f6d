// The DXT block encoder: its blocks decode with libsquish as the format says they decode, the
// transparent pixels of DXT1 stay apart from the opaque ones, DXT5's alpha modes, images whose
// sides are not multiples of 4, and its quality against libsquish's fits on photographs.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "imagery/dxt_blocks.h"
#include "imagery/imagery_fixture.h"

namespace veltrana {
namespace {

// The format's own decoding, written from its description: 565 end points widened by repeating
// their top bits; four colours (c0 > c1: c0, c1, (2 c0 + c1) / 3, (c0 + 2 c1) / 3) or three and
// transparent black (c0 ≤ c1, DXT1 only); DXT5 alpha of 8 values (a0 > a1) or 6 with 0 and 255.
void ReferenceColours(const unsigned char* block, bool dxt1, unsigned char* rgba) {
  const auto colour = [&](int at, int* c) {
    const int v = block[at] | (block[at + 1] << 8);
    c[0] = ((v >> 11) << 3) | (v >> 13);
    c[1] = (((v >> 5) & 63) << 2) | (((v >> 5) & 63) >> 4);
    c[2] = ((v & 31) << 3) | ((v & 31) >> 2);
    return v;
  };
  int palette[4][4];
  const int c0 = colour(0, palette[0]);
  const int c1 = colour(2, palette[1]);
  palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
  const bool three = dxt1 && c0 <= c1;
  for (int c = 0; c < 3; ++c) {
    if (three) {
      palette[2][c] = (palette[0][c] + palette[1][c]) / 2;
      palette[3][c] = 0;
    } else {
      palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
      palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
    }
  }
  if (three) palette[3][3] = 0;
  for (int i = 0; i < 16; ++i) {
    const int k = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
    for (int c = 0; c < 4; ++c) rgba[4 * i + c] = static_cast<unsigned char>(palette[k][c]);
  }
}

void ReferenceDecode(const unsigned char* block, bool dxt1, unsigned char* rgba) {
  if (dxt1) {
    ReferenceColours(block, true, rgba);
    return;
  }
  ReferenceColours(block + 8, false, rgba);
  const int a0 = block[0];
  const int a1 = block[1];
  int codes[8] = {a0, a1};
  for (int i = 1; i < 7; ++i) {
    codes[1 + i] = a0 > a1 ? ((7 - i) * a0 + i * a1) / 7 : i < 5 ? ((5 - i) * a0 + i * a1) / 5 : 0;
  }
  if (a0 <= a1) codes[7] = 255;
  std::uint64_t bits = 0;
  for (int k = 5; k >= 0; --k) bits = (bits << 8) | block[2 + k];
  for (int i = 0; i < 16; ++i)
    rgba[4 * i + 3] = static_cast<unsigned char>(codes[(bits >> (3 * i)) & 7]);
}

// Kinds of 4 × 4 blocks, each made from a random generator.
enum class Kind { Noise, Gradient, TwoColours, OneColour, Holes, PartAlpha, EdgeAlpha };

std::vector<unsigned char> MakeBlock(Kind kind, std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<unsigned char> b(64);
  int base[3] = {byte(random), byte(random), byte(random)};
  int other[3] = {byte(random), byte(random), byte(random)};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) {
      int v = base[c];
      if (kind == Kind::Noise || kind == Kind::Holes || kind == Kind::PartAlpha) v = byte(random);
      if (kind == Kind::Gradient) v = (base[c] * (15 - i) + other[c] * i) / 15;
      if (kind == Kind::TwoColours && byte(random) < 128) v = other[c];
      b[4 * i + c] = static_cast<unsigned char>(v);
    }
    b[4 * i + 3] = 255;
    if (kind == Kind::Holes && byte(random) < 100) b[4 * i + 3] = 0;
    if (kind == Kind::PartAlpha) b[4 * i + 3] = static_cast<unsigned char>(byte(random));
    if (kind == Kind::EdgeAlpha)
      b[4 * i + 3] = static_cast<unsigned char>(i < 5 ? 0 : i > 10 ? 255 : 40 + 30 * (i - 5));
  }
  return b;
}

double SquaredError(const unsigned char* a, const unsigned char* b, bool withAlpha) {
  double sum = 0;
  for (int k = 0; k < 64; ++k) {
    if (k % 4 == 3 && !withAlpha) continue;
    const double d = double(a[k]) - double(b[k]);
    sum += d * d;
  }
  return sum;
}

struct BlockCase {
  Kind kind;
  bool dxt1;
  const char* name;
};

class DxtBlockKinds : public ::testing::TestWithParam<BlockCase> {};

// libsquish decodes every block as the format's description does, and our blocks come no worse
// than libsquish's range fit, over many blocks of each kind.
TEST_P(DxtBlockKinds, DecodeAsLibsquishDecodesThemAndBeatItsRangeFit) {
  const BlockCase& k = GetParam();
  const int format = k.dxt1 ? squish::kDxt1 : squish::kDxt5;
  std::mt19937 random(7);
  double ours = 0;
  double range = 0;
  for (int n = 0; n < 300; ++n) {
    const std::vector<unsigned char> pixels = MakeBlock(k.kind, random);
    unsigned char block[16];
    if (k.dxt1) {
      EncodeDxt1Block(pixels.data(), block);
    } else {
      EncodeDxt5Block(pixels.data(), block);
    }
    unsigned char squished[64];
    unsigned char reference[64];
    squish::Decompress(squished, block, format);
    ReferenceDecode(block, k.dxt1, reference);
    ASSERT_EQ(std::vector<unsigned char>(squished, squished + 64),
              std::vector<unsigned char>(reference, reference + 64))
        << "block " << n;
    // DXT1: the opaque pixels' colours; the transparent ones are compared by their alpha below.
    unsigned char masked[64];
    std::copy(pixels.begin(), pixels.end(), masked);
    for (int i = 0; i < 16; ++i) {
      if (k.dxt1 && pixels[4 * i + 3] == 0) {
        EXPECT_EQ(squished[4 * i + 3], 0) << "block " << n << " pixel " << i;
        for (int c = 0; c < 3; ++c) masked[4 * i + c] = squished[4 * i + c];
      } else if (k.dxt1) {
        EXPECT_EQ(squished[4 * i + 3], 255) << "block " << n << " pixel " << i;
      }
    }
    ours += SquaredError(masked, squished, !k.dxt1);
    unsigned char theirs[16];
    squish::Compress(pixels.data(), theirs, format | squish::kColourRangeFit);
    squish::Decompress(reference, theirs, format);
    for (int i = 0; i < 16; ++i) {
      if (k.dxt1 && pixels[4 * i + 3] == 0) {
        for (int c = 0; c < 3; ++c) masked[4 * i + c] = reference[4 * i + c];
      }
    }
    range += SquaredError(masked, reference, !k.dxt1);
  }
  EXPECT_LE(ours, range);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DxtBlockKinds,
                         ::testing::Values(BlockCase{Kind::Noise, true, "Dxt1Noise"},
                                           BlockCase{Kind::Gradient, true, "Dxt1Gradient"},
                                           BlockCase{Kind::TwoColours, true, "Dxt1TwoColours"},
                                           BlockCase{Kind::OneColour, true, "Dxt1OneColour"},
                                           BlockCase{Kind::Holes, true, "Dxt1Holes"},
                                           BlockCase{Kind::Noise, false, "Dxt5Noise"},
                                           BlockCase{Kind::OneColour, false, "Dxt5OneColour"},
                                           BlockCase{Kind::PartAlpha, false, "Dxt5PartAlpha"},
                                           BlockCase{Kind::EdgeAlpha, false, "Dxt5EdgeAlpha"}),
                         [](const ::testing::TestParamInfo<BlockCase>& p) {
                           return std::string(p.param.name);
                         });

// One colour decodes to within 1 of each channel (the nearest mix of 565 end points); a block of
// 0 and 255 alpha with values between keeps its 0 and 255 exactly (the six-value mode).
TEST(DxtBlocks, OneColourAndTheEndsOfAlphaComeOutExactly) {
  unsigned char pixels[64];
  for (int i = 0; i < 16; ++i) {
    pixels[4 * i + 0] = 200;
    pixels[4 * i + 1] = 100;
    pixels[4 * i + 2] = 37;
    pixels[4 * i + 3] = static_cast<unsigned char>(i < 4 ? 0 : i < 8 ? 255 : 100 + i);
  }
  unsigned char block[16];
  EncodeDxt5Block(pixels, block);
  unsigned char out[64];
  squish::Decompress(out, block, squish::kDxt5);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(out[4 * i + 0], 200, 1) << i;
    EXPECT_NEAR(out[4 * i + 1], 100, 1) << i;
    EXPECT_NEAR(out[4 * i + 2], 37, 1) << i;
    if (i < 8) {
      EXPECT_EQ(out[4 * i + 3], pixels[4 * i + 3]) << i;
    } else {
      EXPECT_NEAR(out[4 * i + 3], pixels[4 * i + 3], 1) << i;
    }
  }
}

// Level sizes below 4 and sides that are no multiple of 4: the blocks past the edge repeat the
// last column and row, and the pixels inside decode as they were.
TEST(DxtBlocks, CompressesImagesWhoseSidesAreNoMultipleOfFour) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{6, 5}}) {
    std::vector<unsigned char> image(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t k = 0; k < image.size(); k += 4) {
      image[k] = static_cast<unsigned char>(k % 3 == 0 ? 250 : 10);
      image[k + 1] = 128;
      image[k + 2] = 16;
      image[k + 3] = 255;
    }
    std::vector<unsigned char> blocks(CompressedSize(w, h, true));
    ASSERT_EQ(blocks.size(), std::size_t((w + 3) / 4) * ((h + 3) / 4) * 8);
    CompressImage(image.data(), w, h, true, blocks.data());
    std::vector<unsigned char> out(image.size());
    squish::DecompressImage(out.data(), w, h, blocks.data(), squish::kDxt1);
    for (std::size_t k = 0; k < image.size(); ++k) {
      EXPECT_NEAR(out[k], image[k], 8) << w << "x" << h << " byte " << k;
    }
  }
}

// PSNR of the RGB channels of the opaque pixels.
double Psnr(const std::vector<unsigned char>& image, const std::vector<unsigned char>& decoded) {
  double sum = 0;
  double n = 0;
  for (std::size_t k = 0; k < image.size(); k += 4) {
    if (image[k + 3] < 128) continue;
    for (int c = 0; c < 3; ++c) {
      const double d = double(image[k + c]) - double(decoded[k + c]);
      sum += d * d;
      n += 1;
    }
  }
  return 10.0 * std::log10(255.0 * 255.0 * n / std::max(sum, 1e-9));
}

// Debian's python3-skimage brings these photographs (scripts/install-deps installs it).
const char* const kSampleFolder = "/usr/lib/python3/dist-packages/skimage/data";

// A 128 × 128 crop from the middle of a photograph, as RGBA.
std::vector<unsigned char> Crop(const std::string& path) {
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ds || ds->GetRasterCount() < 3) return {};
  const int side = 128;
  const int x = (ds->GetRasterXSize() - side) / 2;
  const int y = (ds->GetRasterYSize() - side) / 2;
  std::vector<unsigned char> rgba(side * side * 4, 255);
  int map[3] = {1, 2, 3};
  if (ds->RasterIO(GF_Read, x, y, side, side, rgba.data(), side, side, GDT_Byte, 3, map, 4,
                   side * 4, 1, nullptr) != CE_None) {
    return {};
  }
  return rgba;
}

// Our DXT1 against libsquish's range fit and its cluster fit on crops of photographs: never more
// than 0.3 dB below the cluster fit, and well above the range fit. Prints the table.
TEST(DxtBlocks, QualityStaysWithinAFractionOfADecibelOfLibsquishsClusterFit) {
  if (!std::filesystem::is_directory(kSampleFolder)) {
    GTEST_SKIP() << "the sample photographs of python3-skimage are not installed";
  }
  const GdalSession gdal;
  std::cout << "PSNR dB          ours   range  cluster\n";
  for (const char* name :
       {"astronaut.png", "coffee.png", "chelsea.png", "motorcycle_left.png", "ihc.png"}) {
    const std::vector<unsigned char> image = Crop(std::string(kSampleFolder) + "/" + name);
    ASSERT_FALSE(image.empty()) << name;
    std::vector<unsigned char> blocks(CompressedSize(128, 128, true));
    std::vector<unsigned char> decoded(image.size());
    double psnr[3];
    for (int e = 0; e < 3; ++e) {
      if (e == 0) {
        CompressImage(image.data(), 128, 128, true, blocks.data());
      } else {
        squish::CompressImage(
            image.data(), 128, 128, blocks.data(),
            squish::kDxt1 | (e == 1 ? squish::kColourRangeFit : squish::kColourClusterFit));
      }
      squish::DecompressImage(decoded.data(), 128, 128, blocks.data(), squish::kDxt1);
      psnr[e] = Psnr(image, decoded);
    }
    std::printf("%-16s %6.2f  %6.2f  %6.2f\n", name, psnr[0], psnr[1], psnr[2]);
    EXPECT_GE(psnr[0], psnr[2] - 0.3) << name;
    EXPECT_GE(psnr[0], psnr[1] + 1.0) << name;
  }
}

}  // namespace
}  // namespace veltrana
