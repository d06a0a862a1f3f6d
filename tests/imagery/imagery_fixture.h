// Synthetic georeferenced sources for the image import's tests: each pixel's red and green encode
// the longitude and latitude of its centre across an "encoding" rectangle, so that a texture's
// pixels tell where on the ground they came from.
#pragma once

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imagery/image_sources.h"
#include "job/input_file.h"
#include "model/image_grid.h"

namespace veltrana::testing {

// A raster to make: its coordinate system (EPSG code), geotransform and size.
struct SourceRecipe {
  int epsg = 4326;
  std::array<double, 6> geo{};
  int width = 0;
  int height = 0;
  Rect encode;              // red 0..255 runs west to east over it, green south to north
  int transparentRows = 0;  // the top rows get alpha `rowAlpha` (an RGBA source)
  unsigned char rowAlpha = 0;
};

// A WGS 84 source of w × h pixels over `r`, encoding `r`.
inline SourceRecipe Wgs84Recipe(const Rect& r, int w, int h) {
  return {4326, {r.west, (r.east - r.west) / w, 0, r.north, 0, -(r.north - r.south) / h}, w, h, r};
}

// A UTM zone 16 N source (around 87° W) of w × h pixels of `metres`, its top-left corner at
// (easting, northing), encoding `encode`.
inline SourceRecipe UtmRecipe(double easting, double northing, double metres, int w, int h,
                              const Rect& encode) {
  return {32616, {easting, metres, 0, northing, 0, -metres}, w, h, encode};
}

inline OGRSpatialReference EpsgSrs(int epsg) {
  OGRSpatialReference srs;
  srs.importFromEPSG(epsg);
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// The RGB(A) pixels of the recipe, bands one after another.
inline std::vector<unsigned char> RecipePixels(const SourceRecipe& s, int bands) {
  OGRSpatialReference wgs84 = EpsgSrs(4326);
  OGRSpatialReference own = EpsgSrs(s.epsg);
  OGRCoordinateTransformation* t = OGRCreateCoordinateTransformation(&own, &wgs84);
  const std::size_t n = static_cast<std::size_t>(s.width) * s.height;
  std::vector<double> x(n);
  std::vector<double> y(n);
  for (int r = 0; r < s.height; ++r) {
    for (int c = 0; c < s.width; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * s.width + c;
      x[k] = s.geo[0] + (c + 0.5) * s.geo[1];
      y[k] = s.geo[3] + (r + 0.5) * s.geo[5];
    }
  }
  t->Transform(n, x.data(), y.data());
  OGRCoordinateTransformation::DestroyCT(t);
  std::vector<unsigned char> pixels(n * bands);
  const auto level = [](double v) {
    return static_cast<unsigned char>(std::clamp(std::lround(v * 255.0), 0L, 255L));
  };
  for (std::size_t k = 0; k < n; ++k) {
    pixels[k] = level((x[k] - s.encode.west) / (s.encode.east - s.encode.west));
    pixels[n + k] = level((y[k] - s.encode.south) / (s.encode.north - s.encode.south));
    pixels[2 * n + k] = 100;
    if (bands == 4) {
      pixels[3 * n + k] = k / s.width < std::size_t(s.transparentRows) ? s.rowAlpha : 255;
    }
  }
  return pixels;
}

inline std::string EpsgWkt(int epsg) {
  char* wkt = nullptr;
  EpsgSrs(epsg).exportToWkt(&wkt);
  std::string text = wkt;
  CPLFree(wkt);
  return text;
}

// Writes the source as a GeoTIFF, or (`worldFile`) as a PNG with a .pgw world file and a .prj.
inline void MakeSource(const std::filesystem::path& path, const SourceRecipe& s,
                       bool worldFile = false) {
  GDALAllRegister();
  const int bands = s.transparentRows > 0 ? 4 : 3;
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr ds(mem->Create("", s.width, s.height, bands, GDT_Byte, nullptr));
  std::vector<unsigned char> pixels = RecipePixels(s, bands);
  if (ds->RasterIO(GF_Write, 0, 0, s.width, s.height, pixels.data(), s.width, s.height, GDT_Byte,
                   bands, nullptr, 0, 0, 0, nullptr) != CE_None) {
    return;  // no file: the test that needs it fails
  }
  if (bands == 4) ds->GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand);
  if (!worldFile) {
    std::array<double, 6> geo = s.geo;
    ds->SetGeoTransform(geo.data());
    const OGRSpatialReference srs = EpsgSrs(s.epsg);
    ds->SetSpatialRef(&srs);
  }
  const char* driver = worldFile ? "PNG" : "GTiff";
  GDALDatasetUniquePtr out(GetGDALDriverManager()->GetDriverByName(driver)->CreateCopy(
      path.string().c_str(), ds.get(), FALSE, nullptr, nullptr, nullptr));
  out.reset();
  if (!worldFile) return;
  std::filesystem::path side = path;
  std::ofstream wld(side.replace_extension(".pgw"));
  wld.precision(17);
  wld << s.geo[1] << '\n'
      << 0.0 << '\n'
      << 0.0 << '\n'
      << s.geo[5] << '\n'
      << s.geo[0] + s.geo[1] / 2 << '\n'
      << s.geo[3] + s.geo[5] / 2 << '\n';
  std::ofstream(side.replace_extension(".prj")) << EpsgWkt(s.epsg);
}

// A PNG image as RGBA, rows from the top.
struct ReadImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char* At(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

inline ReadImage ReadPng(const std::filesystem::path& path) {
  GDALAllRegister();
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.string().c_str(), GDAL_OF_RASTER));
  ReadImage image;
  if (!ds) return image;
  image.width = ds->GetRasterXSize();
  image.height = ds->GetRasterYSize();
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 255);
  const int bands = std::min(ds->GetRasterCount(), 4);
  int map[4] = {1, 2, 3, 4};
  const CPLErr read = ds->RasterIO(GF_Read, 0, 0, image.width, image.height, image.rgba.data(),
                                   image.width, image.height, GDT_Byte, bands, map, 4,
                                   static_cast<GSpacing>(image.width) * 4, 1, nullptr);
  if (read != CE_None) image.width = 0;
  return image;
}

// Every file under the folder, by its path relative to it, with its bytes.
inline std::map<std::string, std::string> FilesUnder(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(e.path(), folder).string()] = bytes.str();
  }
  return files;
}

}  // namespace veltrana::testing
