#pragma once

#include "job/scenery_job.h"

namespace veltrana {

// A rectangle in degrees, always west, east, south, north.
struct Rect {
  double west = 0.0;
  double east = 0.0;
  double south = 0.0;
  double north = 0.0;
  bool operator==(const Rect&) const = default;
};

// The scenery area and its image grid, as the run's preparation computes them.
struct ImageGrid {
  int LonImages = 0;
  int LatImages = 0;
  int XImageStart = 1;
  int YImageStart = 1;
  double AreaWest = 0.0;
  double AreaEast = 0.0;
  double AreaSouth = 0.0;
  double AreaNorth = 0.0;
  double SWImageWest = 0.0;
  double SWImageEast = 0.0;
  double SWImageSouth = 0.0;
  double SWImageNorth = 0.0;
  double ImageWidth = 0.0;   // degrees of longitude
  double ImageHeight = 0.0;  // degrees of latitude (linear) or Mercator units (Mercator)
  LatitudeSpacing Spacing = LatitudeSpacing::Linear;
  double AC3DOriginLon = 0.0;
  double AC3DOriginLat = 0.0;

  Rect Area() const { return {AreaWest, AreaEast, AreaSouth, AreaNorth}; }
};

// The geometry of a grid from the four coordinates and the whole-number image counts.
// The coordinates bound the whole area or the south-western image, as `basis` says.
ImageGrid ComputeImageGrid(CoordinatesBasis basis, LatitudeSpacing spacing, double west,
                           double east, double south, double north, int lonImages, int latImages);

// Bounds of image (c, r): column c from the west, row r from the south, both from 0. The outer
// images' outer sides are exactly the area's (when within 1e-9 of them).
Rect ImageBounds(const ImageGrid& grid, int c, int r);

// The bounds as the grid's spacing alone gives them: the outer sides may miss the area's by a
// few units of the last binary place.
Rect RawImageBounds(const ImageGrid& grid, int c, int r);

}  // namespace veltrana
