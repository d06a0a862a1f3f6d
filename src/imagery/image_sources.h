#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/image_grid.h"

namespace veltrana {

// Bad input of an image import (a source that cannot be read, an area the sources do not cover,
// ...): the message names the file or the area and says what to do. Nothing has been written.
struct ImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Sets GDAL up for an import: every driver registered, its block cache limited (the warp reads
// image by image, so a modest cache suffices) and its messages kept off the terminal (they reach
// the user through ImportError). Safe to create more than once.
class GdalSession {
 public:
  GdalSession();
  ~GdalSession();
  GdalSession(const GdalSession&) = delete;
  GdalSession& operator=(const GdalSession&) = delete;
};

// What an import knows of one georeferenced source raster.
struct SourceInfo {
  std::string path;
  int width = 0;
  int height = 0;
  std::array<int, 3> colourBands = {1, 1, 1};  // the bands that give red, green and blue
  int alphaBand = 0;                           // 0: none
  bool geographic = false;                     // pixel sizes in degrees
  std::array<double, 6> geo{};                 // GDAL geotransform: pixel to source coordinates
  std::array<double, 6> inverse{};             // source coordinates to pixel
  std::string wkt;                             // the coordinate system
  Rect footprint;                              // longitude/latitude bounds of the whole raster
  double resolution = 0.0;                     // metres per pixel, along the finer axis
  double pixelDegrees = 0.0;                   // the finer pixel side in degrees (geographic)
  // Where the raster holds data, coarsely: maskWidth × maskHeight cells, 1 for data. Empty when
  // every pixel holds data.
  int maskWidth = 0;
  int maskHeight = 0;
  std::vector<unsigned char> mask;
};

// Opens and describes one source. Throws ImportError naming the file when GDAL cannot open it,
// when it has no georeferencing (geotransform or world file) or no coordinate system, or when its
// pixels are not 1 to 4 bands of grey, grey and alpha, RGB or RGBA.
SourceInfo DescribeSource(const std::string& path);

// Which of the points (longitude, latitude) lie on pixels of the source that hold data; `covered`
// gets a 1 for each such point and is left alone for the others.
void MarkCoveredPoints(const SourceInfo& source, const std::vector<double>& lons,
                       const std::vector<double>& lats, std::vector<unsigned char>& covered);

// "image.tif" for messages: the path as given.
std::string Quoted(const std::string& path);

}  // namespace veltrana
