// DXT compression: our block encoder against libsquish's range fit and cluster fit on images read
// with GDAL (PNG, JPEG, GeoTIFF; RGB or RGBA), and its iterative cluster fit for the PSNR only.
// Prints, per image, the PSNR of the decoded top level against the image and the CPU seconds per
// megapixel of each encoder.
//   veltrana_bench_dxt [--crop N] [--no-cluster] IMAGE...
// --crop N uses the top-left N × N pixels (cluster fit is slow); --no-cluster skips both cluster
// fits; --dxt5 writes DXT5 even where DXT1 would do. libsquish fits for the plain RGB error as our
// encoder does (no perceptual weights).
#include <gdal_priv.h>
#include <squish.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "imagery/dxt_blocks.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

bool Load(const std::string& path, int crop, Image& image) {
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ds || ds->GetRasterCount() < 3) return false;
  image.width = ds->GetRasterXSize() / 4 * 4;
  image.height = ds->GetRasterYSize() / 4 * 4;
  if (crop > 0) {
    image.width = std::min(image.width, crop);
    image.height = std::min(image.height, crop);
  }
  const int bands = std::min(ds->GetRasterCount(), 4);
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 255);
  int map[4] = {1, 2, 3, 4};
  return ds->RasterIO(GF_Read, 0, 0, image.width, image.height, image.rgba.data(), image.width,
                      image.height, GDT_Byte, bands, map, 4, static_cast<GSpacing>(image.width) * 4,
                      1, nullptr) == CE_None;
}

bool BinaryAlpha(const Image& image) {
  for (std::size_t k = 3; k < image.rgba.size(); k += 4) {
    if (image.rgba[k] != 0 && image.rgba[k] != 255) return false;
  }
  return true;
}

// PSNR of the RGB channels of the pixels that stay opaque (all pixels for DXT5).
double Psnr(const Image& image, const std::vector<unsigned char>& decoded) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t k = 0; k < image.rgba.size(); k += 4) {
    if (image.rgba[k + 3] < 128) continue;
    for (int c = 0; c < 3; ++c) {
      const double d = double(image.rgba[k + c]) - double(decoded[k + c]);
      sum += d * d;
    }
    n += 3;
  }
  return n == 0 || sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

double Cpu() {
  return double(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  GDALAllRegister();
  int crop = 0;
  bool cluster = true;
  bool dxt5 = false;
  std::printf("%-28s %5s %9s %9s %9s %9s | s/Mpx: %7s %7s %7s\n", "image", "fmt", "ours", "range",
              "cluster", "iter-cl", "ours", "range", "cluster");
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--crop" && a + 1 < argc) {
      crop = std::atoi(argv[++a]);
      continue;
    }
    if (arg == "--dxt5") {
      dxt5 = true;
      continue;
    }
    if (arg == "--no-cluster") {
      cluster = false;
      continue;
    }
    Image image;
    if (!Load(arg, crop, image)) {
      std::fprintf(stderr, "cannot read %s\n", arg.c_str());
      return 1;
    }
    const bool dxt1 = !dxt5 && BinaryAlpha(image);
    const int format = dxt1 ? squish::kDxt1 : squish::kDxt5;
    const std::size_t bytes = veltrana::CompressedSize(image.width, image.height, dxt1);
    std::vector<unsigned char> blocks(bytes);
    std::vector<unsigned char> decoded(image.rgba.size());
    const double mpx = double(image.width) * image.height / 1e6;
    double psnr[4] = {0, 0, 0, 0};
    double seconds[3] = {0, 0, 0};
    const int flags[4] = {0, squish::kColourRangeFit, squish::kColourClusterFit,
                          squish::kColourIterativeClusterFit};
    for (int e = 0; e < 4; ++e) {
      if (e >= 2 && !cluster) continue;
      const double start = Cpu();
      if (e == 0) {
        veltrana::CompressImage(image.rgba.data(), image.width, image.height, dxt1, blocks.data());
      } else {
        squish::CompressImage(image.rgba.data(), image.width, image.height, blocks.data(),
                              format | flags[e]);
      }
      if (e < 3) seconds[e] = (Cpu() - start) / mpx;
      squish::DecompressImage(decoded.data(), image.width, image.height, blocks.data(), format);
      psnr[e] = Psnr(image, decoded);
    }
    const std::string name = arg.substr(arg.find_last_of('/') + 1);
    std::printf("%-28s %5s %9.3f %9.3f %9.3f %9.3f | s/Mpx: %7.4f %7.4f %7.4f\n", name.c_str(),
                dxt1 ? "DXT1" : "DXT5", psnr[0], psnr[1], psnr[2], psnr[3], seconds[0], seconds[1],
                seconds[2]);
  }
  return 0;
}
