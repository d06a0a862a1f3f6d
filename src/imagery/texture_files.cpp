#include "imagery/texture_files.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cstdint>

#include "base/errors.h"
#include "imagery/dxt_blocks.h"

namespace veltrana {
namespace {

constexpr std::uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr std::uint32_t kHeaderFlags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000;
constexpr std::uint32_t kFourCcFlag = 0x4;
constexpr std::uint32_t kCaps = 0x8 | 0x1000 | 0x400000;  // complex, texture, mipmap
constexpr std::uint32_t kDxt1 = 0x31545844;               // "DXT1"
constexpr std::uint32_t kDxt5 = 0x35545844;               // "DXT5"

void PutWord(std::string& out, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

std::string DdsHeader(int width, int height, int levels, std::uint32_t fourCc, int topBytes) {
  std::string h;
  PutWord(h, kDdsMagic);
  PutWord(h, 124);
  PutWord(h, kHeaderFlags);
  PutWord(h, static_cast<std::uint32_t>(height));
  PutWord(h, static_cast<std::uint32_t>(width));
  PutWord(h, static_cast<std::uint32_t>(topBytes));
  PutWord(h, 0);  // depth
  PutWord(h, static_cast<std::uint32_t>(levels));
  for (int k = 0; k < 11; ++k) PutWord(h, 0);
  PutWord(h, 32);  // the pixel format's size
  PutWord(h, kFourCcFlag);
  PutWord(h, fourCc);
  for (int k = 0; k < 5; ++k) PutWord(h, 0);  // bit count and masks: not used with a FourCC
  PutWord(h, kCaps);
  for (int k = 0; k < 4; ++k) PutWord(h, 0);  // caps 2 to 4 and the reserved word
  return h;
}

// The next mipmap level: each pixel the average of 2 × 2 (or 2 × 1) pixels, the colours weighted
// by alpha so that transparent pixels do not darken the edges of the data.
RgbaImage HalfSize(const RgbaImage& in) {
  RgbaImage out;
  out.width = std::max(1, in.width / 2);
  out.height = std::max(1, in.height / 2);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  const int sx = in.width > 1 ? 2 : 1;
  const int sy = in.height > 1 ? 2 : 1;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      unsigned char* q = &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4];
      if (sx == 2 && sy == 2) {
        const unsigned char* p0 =
            &in.pixels[(static_cast<std::size_t>(y * 2) * in.width + x * 2) * 4];
        const unsigned char* p1 = p0 + static_cast<std::size_t>(in.width) * 4;
        if ((p0[3] & p0[7] & p1[3] & p1[7]) == 255) {
          // All four opaque: equal weights, the same rounding as below.
          for (int c = 0; c < 4; ++c) {
            q[c] = static_cast<unsigned char>((p0[c] + p0[4 + c] + p1[c] + p1[4 + c] + 2u) / 4u);
          }
          continue;
        }
      }
      unsigned sum[4] = {0, 0, 0, 0};
      unsigned alpha = 0;
      for (int dy = 0; dy < sy; ++dy) {
        for (int dx = 0; dx < sx; ++dx) {
          const unsigned char* p =
              &in.pixels[(static_cast<std::size_t>(y * sy + dy) * in.width + x * sx + dx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * (p[3] + 1u);
          alpha += p[3] + 1u;
          sum[3] += p[3];
        }
      }
      for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>((sum[c] + alpha / 2) / alpha);
      const unsigned n = static_cast<unsigned>(sx * sy);
      q[3] = static_cast<unsigned char>((sum[3] + n / 2) / n);
    }
  }
  return out;
}

}  // namespace

bool RgbaImage::Opaque() const {
  for (std::size_t k = 3; k < pixels.size(); k += 4) {
    if (pixels[k] != 255) return false;
  }
  return true;
}

bool RgbaImage::BinaryAlpha() const {
  for (std::size_t k = 3; k < pixels.size(); k += 4) {
    if (pixels[k] != 255 && pixels[k] != 0) return false;
  }
  return true;
}

int MipmapLevels(int width, int height) {
  int levels = 1;
  for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
  return levels;
}

std::string EncodeDds(const RgbaImage& image) {
  const bool dxt1 = image.BinaryAlpha();
  const int levels = MipmapLevels(image.width, image.height);
  const std::size_t topBytes = CompressedSize(image.width, image.height, dxt1);
  std::string out = DdsHeader(image.width, image.height, levels, dxt1 ? kDxt1 : kDxt5,
                              static_cast<int>(topBytes));
  std::size_t total = out.size();
  for (int k = 0, w = image.width, h = image.height; k < levels; ++k) {
    total += CompressedSize(w, h, dxt1);
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  out.reserve(total);
  RgbaImage smaller;
  for (int k = 0; k < levels; ++k) {
    const RgbaImage& level = k == 0 ? image : smaller;
    const std::size_t at = out.size();
    out.resize(at + CompressedSize(level.width, level.height, dxt1));
    CompressImage(level.pixels.data(), level.width, level.height, dxt1,
                  reinterpret_cast<unsigned char*>(&out[at]));
    if (k + 1 < levels) smaller = HalfSize(level);
  }
  return out;
}

void WritePng(const RgbaImage& image, const std::string& path) {
  const int bands = image.Opaque() ? 3 : 4;
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
  if (mem == nullptr || png == nullptr) throw IoError("GDAL has no PNG driver to write " + path);
  GDALDatasetUniquePtr ds(mem->Create("", image.width, image.height, bands, GDT_Byte, nullptr));
  int bandMap[4] = {1, 2, 3, 4};
  const CPLErr read =
      ds->RasterIO(GF_Write, 0, 0, image.width, image.height,
                   const_cast<unsigned char*>(image.pixels.data()), image.width, image.height,
                   GDT_Byte, bands, bandMap, 4, static_cast<GSpacing>(image.width) * 4, 1, nullptr);
  if (read == CE_None) {
    GDALDatasetUniquePtr out(
        png->CreateCopy(path.c_str(), ds.get(), FALSE, nullptr, nullptr, nullptr));
    if (out) return;  // the PNG driver has written the whole file by now
  }
  throw IoError("Cannot write " + path + ": " + CPLGetLastErrorMsg());
}

}  // namespace veltrana
