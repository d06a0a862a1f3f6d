#include "model/image_grid.h"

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

Rect ImageBounds(const ImageGrid& grid, int c, int r) {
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
