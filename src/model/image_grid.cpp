#include "model/image_grid.h"

#include <cmath>

#include "base/geo_math.h"

namespace veltrana {
namespace {

double MercOfDegrees(double latitude) {
  return MercatorY(Rad(latitude));
}
double DegreesOfMerc(double y) {
  return Deg(InverseMercatorY(y));
}

}  // namespace

ImageGrid ComputeImageGrid(CoordinatesBasis basis, LatitudeSpacing spacing, double west,
                           double east, double south, double north, int lonImages, int latImages) {
  ImageGrid g;
  g.LonImages = lonImages;
  g.LatImages = latImages;
  g.Spacing = spacing;
  g.AreaWest = west;
  g.AreaSouth = south;
  g.SWImageWest = west;
  g.SWImageSouth = south;
  const bool linear = spacing == LatitudeSpacing::Linear;
  double mH = 0.0;
  if (basis == CoordinatesBasis::EntireArea) {
    g.AreaEast = east;
    g.AreaNorth = north;
    g.SWImageEast = (east - west) / lonImages + west;
    const double mS = MercOfDegrees(south);
    const double mN = MercOfDegrees(north);
    mH = (mN - mS) / latImages;
    g.SWImageNorth = linear ? (north - south) / latImages + south : DegreesOfMerc(mS + mH);
  } else {
    g.SWImageEast = east;
    g.SWImageNorth = north;
    g.AreaEast = lonImages * (east - west) + west;
    const double mS = MercOfDegrees(south);
    mH = MercOfDegrees(north) - mS;
    const double mN = latImages * mH + mS;
    g.AreaNorth = linear ? latImages * (north - south) + south : DegreesOfMerc(mN);
  }
  g.ImageWidth = g.SWImageEast - g.SWImageWest;
  g.ImageHeight = linear ? g.SWImageNorth - g.SWImageSouth : mH;
  g.AC3DOriginLon = g.AreaWest - 4 * g.ImageWidth;
  g.AC3DOriginLat = linear ? g.AreaSouth - 4 * g.ImageHeight
                           : DegreesOfMerc(MercOfDegrees(g.AreaSouth) - 4 * g.ImageHeight);
  return g;
}

namespace {

// The grid's outer image sides are the area's own: the image width and height come from a
// difference of coordinates and lose a little at each step, so the last column's east side (the
// south and north sides in Mercator spacing too) can miss the area's by a few 1e-12 degrees.
// Nothing shows in the text of the side itself, but a mesh edge nearly parallel to it crosses it
// that much further along (1e-9 for a slope of 1000), and the image piece and the outside part
// beside it would hold two crossings: a T-junction. A side within 1e-9 of the area's is taken as
// the area's.
double AreaSideFor(double side, double areaSide) {
  return std::fabs(side - areaSide) <= 1e-9 ? areaSide : side;
}

}  // namespace

Rect ImageBounds(const ImageGrid& grid, int c, int r) {
  Rect bounds = RawImageBounds(grid, c, r);
  if (c == 0) bounds.west = AreaSideFor(bounds.west, grid.AreaWest);
  if (c == grid.LonImages - 1) bounds.east = AreaSideFor(bounds.east, grid.AreaEast);
  if (r == 0) bounds.south = AreaSideFor(bounds.south, grid.AreaSouth);
  if (r == grid.LatImages - 1) bounds.north = AreaSideFor(bounds.north, grid.AreaNorth);
  return bounds;
}

Rect RawImageBounds(const ImageGrid& grid, int c, int r) {
  Rect bounds;
  bounds.west = grid.SWImageWest + c * grid.ImageWidth;
  bounds.east = grid.SWImageWest + (c + 1) * grid.ImageWidth;
  if (grid.Spacing == LatitudeSpacing::Linear) {
    bounds.south = grid.SWImageSouth + r * grid.ImageHeight;
    bounds.north = grid.SWImageSouth + (r + 1) * grid.ImageHeight;
  } else {
    const double mS = MercOfDegrees(grid.SWImageSouth);
    bounds.south = DegreesOfMerc(mS + r * grid.ImageHeight);
    bounds.north = DegreesOfMerc(mS + (r + 1) * grid.ImageHeight);
  }
  return bounds;
}

}  // namespace veltrana
