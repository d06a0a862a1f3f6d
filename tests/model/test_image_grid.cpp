#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/image_grid.h"

namespace veltrana {
namespace {

constexpr double kTolerance = 1e-9;

// The Mercator ordinate of a latitude in degrees and its inverse, written out here so that the
// grid is checked against the formulas rather than against its own helpers.
double Merc(double latitudeDegrees) {
  return std::log(std::tan(std::numbers::pi / 4 + latitudeDegrees * std::numbers::pi / 360));
}
double InverseMerc(double y) {
  return (2 * std::atan(std::exp(y)) - std::numbers::pi / 2) * 180 / std::numbers::pi;
}

void ExpectRectNear(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.west, expected.west, kTolerance);
  EXPECT_NEAR(actual.east, expected.east, kTolerance);
  EXPECT_NEAR(actual.south, expected.south, kTolerance);
  EXPECT_NEAR(actual.north, expected.north, kTolerance);
}

// The 4 × 2 grid of the Tupelo photos, given as the whole area with linear rows.
ImageGrid TupeloLinear() {
  return ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, -88.643745,
                          -88.423985, 33.612474, 33.878534, 4, 2);
}

TEST(ComputeImageGrid, EntireAreaLinearGivesTheTupeloImageSizes) {
  const ImageGrid g = TupeloLinear();
  EXPECT_EQ(g.LonImages, 4);
  EXPECT_EQ(g.LatImages, 2);
  EXPECT_DOUBLE_EQ(g.AreaWest, -88.643745);
  EXPECT_DOUBLE_EQ(g.AreaEast, -88.423985);
  EXPECT_DOUBLE_EQ(g.AreaSouth, 33.612474);
  EXPECT_DOUBLE_EQ(g.AreaNorth, 33.878534);
  EXPECT_DOUBLE_EQ(g.SWImageWest, -88.643745);
  EXPECT_DOUBLE_EQ(g.SWImageSouth, 33.612474);
  EXPECT_NEAR(g.ImageWidth, 0.05494, kTolerance);
  EXPECT_NEAR(g.SWImageEast, -88.588805, kTolerance);
  EXPECT_NEAR(g.ImageHeight, 0.13303, kTolerance);
  EXPECT_NEAR(g.SWImageNorth, 33.745504, kTolerance);
}

TEST(ImageBounds, NorthEasternTupeloImageSpansTheLastColumnAndRow) {
  ExpectRectNear(ImageBounds(TupeloLinear(), 3, 1), {-88.478925, -88.423985, 33.745504, 33.878534});
  ExpectRectNear(ImageBounds(TupeloLinear(), 0, 0), {-88.643745, -88.588805, 33.612474, 33.745504});
  ExpectRectNear(ImageBounds(TupeloLinear(), 2, 0), {-88.533865, -88.478925, 33.612474, 33.745504});
}

TEST(ComputeImageGrid, SouthWesternImageLinearExtendsTheAreaByWholeImages) {
  const ImageGrid g = ComputeImageGrid(CoordinatesBasis::SouthWesternImage, LatitudeSpacing::Linear,
                                       -88.6, -88.5, 33.6, 33.7, 3, 2);
  EXPECT_DOUBLE_EQ(g.AreaWest, -88.6);
  EXPECT_DOUBLE_EQ(g.AreaSouth, 33.6);
  EXPECT_NEAR(g.AreaEast, -88.3, kTolerance);
  EXPECT_NEAR(g.AreaNorth, 33.8, kTolerance);
  EXPECT_DOUBLE_EQ(g.SWImageEast, -88.5);
  EXPECT_DOUBLE_EQ(g.SWImageNorth, 33.7);
  EXPECT_NEAR(g.ImageWidth, 0.1, kTolerance);
  EXPECT_NEAR(g.ImageHeight, 0.1, kTolerance);
}

TEST(ComputeImageGrid, SouthWesternImageMercatorStacksEqualMercatorHeights) {
  const ImageGrid g = ComputeImageGrid(CoordinatesBasis::SouthWesternImage,
                                       LatitudeSpacing::Mercator, -88.6, -88.5, 33.6, 33.7, 3, 2);
  const double mH = Merc(33.7) - Merc(33.6);
  EXPECT_NEAR(g.ImageHeight, mH, 1e-15);
  EXPECT_NEAR(g.AreaNorth, InverseMerc(Merc(33.6) + 2 * mH), kTolerance);
  // Equal Mercator heights shrink in degrees towards the pole, so the second row is lower.
  EXPECT_LT(g.AreaNorth, 33.8 - 1e-6);
  EXPECT_NEAR(g.AreaEast, -88.3, kTolerance);
  EXPECT_DOUBLE_EQ(g.SWImageNorth, 33.7);
  ExpectRectNear(ImageBounds(g, 0, 0), {-88.6, -88.5, 33.6, 33.7});
}

TEST(ComputeImageGrid, EntireAreaMercatorKeepsTheTypedNorthButMovesTheRowEdges) {
  const ImageGrid linear = TupeloLinear();
  const ImageGrid mercator =
      ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Mercator, -88.643745,
                       -88.423985, 33.612474, 33.878534, 4, 2);
  EXPECT_DOUBLE_EQ(mercator.AreaNorth, linear.AreaNorth);
  const double mH = (Merc(33.878534) - Merc(33.612474)) / 2;
  EXPECT_NEAR(mercator.ImageHeight, mH, 1e-15);
  EXPECT_NEAR(mercator.SWImageNorth, InverseMerc(Merc(33.612474) + mH), kTolerance);
  EXPECT_GT(mercator.SWImageNorth, linear.SWImageNorth + 1e-6);
  EXPECT_NEAR(ImageBounds(mercator, 0, 0).north, mercator.SWImageNorth, kTolerance);
  EXPECT_NEAR(ImageBounds(mercator, 0, 1).south, mercator.SWImageNorth, kTolerance);
  // Columns do not depend on the row spacing.
  EXPECT_DOUBLE_EQ(mercator.ImageWidth, linear.ImageWidth);
}

TEST(ComputeImageGrid, OneRowCoincidesForBothSpacings) {
  for (LatitudeSpacing spacing : {LatitudeSpacing::Linear, LatitudeSpacing::Mercator}) {
    const ImageGrid g =
        ComputeImageGrid(CoordinatesBasis::EntireArea, spacing, -88.6, -88.4, 33.6, 33.9, 2, 1);
    EXPECT_NEAR(g.SWImageNorth, 33.9, kTolerance);
    ExpectRectNear(ImageBounds(g, 1, 0), {-88.5, -88.4, 33.6, 33.9});
  }
}

TEST(ComputeImageGrid, LastImageEndsAtTheAreasNorthEasternCorner) {
  struct Case {
    std::string name;
    CoordinatesBasis basis;
    LatitudeSpacing spacing;
    double west, east, south, north;
    int lonImages, latImages;
  };
  const std::vector<Case> cases = {
      {"entire area, linear", CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, -88.643745,
       -88.423985, 33.612474, 33.878534, 4, 2},
      {"entire area, Mercator", CoordinatesBasis::EntireArea, LatitudeSpacing::Mercator, -88.643745,
       -88.423985, 33.612474, 33.878534, 4, 2},
      {"south-western image, linear", CoordinatesBasis::SouthWesternImage, LatitudeSpacing::Linear,
       151.1, 151.13, -33.95, -33.92, 7, 5},
      {"south-western image, Mercator", CoordinatesBasis::SouthWesternImage,
       LatitudeSpacing::Mercator, 151.1, 151.13, -33.95, -33.92, 7, 5},
      {"entire area across the equator, Mercator", CoordinatesBasis::EntireArea,
       LatitudeSpacing::Mercator, -0.7, 0.6, -0.5, 0.5, 13, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageGrid g = ComputeImageGrid(c.basis, c.spacing, c.west, c.east, c.south, c.north,
                                         c.lonImages, c.latImages);
    const Rect last = ImageBounds(g, c.lonImages - 1, c.latImages - 1);
    EXPECT_NEAR(last.east, g.AreaEast, kTolerance);
    EXPECT_NEAR(last.north, g.AreaNorth, kTolerance);
    const Rect first = ImageBounds(g, 0, 0);
    EXPECT_DOUBLE_EQ(first.west, g.AreaWest);
    EXPECT_NEAR(first.south, g.AreaSouth, kTolerance);
    EXPECT_NEAR(first.east, g.SWImageEast, kTolerance);
    EXPECT_NEAR(first.north, g.SWImageNorth, kTolerance);
  }
}

TEST(ImageBounds, NeighbouringImagesShareTheirEdges) {
  for (LatitudeSpacing spacing : {LatitudeSpacing::Linear, LatitudeSpacing::Mercator}) {
    const ImageGrid g =
        ComputeImageGrid(CoordinatesBasis::EntireArea, spacing, 10.0, 10.9, 60.0, 61.0, 3, 4);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) {
        const Rect b = ImageBounds(g, c, r);
        EXPECT_NEAR(b.east - b.west, 0.3, kTolerance);
        if (c > 0) {
          EXPECT_EQ(b.west, ImageBounds(g, c - 1, r).east);
        }
        if (r > 0) {
          EXPECT_EQ(b.south, ImageBounds(g, c, r - 1).north);
        }
      }
    }
    const double firstRow = ImageBounds(g, 0, 0).north - ImageBounds(g, 0, 0).south;
    const double lastRow = ImageBounds(g, 0, 3).north - ImageBounds(g, 0, 3).south;
    if (spacing == LatitudeSpacing::Linear) {
      EXPECT_NEAR(firstRow, 0.25, kTolerance);
      EXPECT_NEAR(lastRow, 0.25, kTolerance);
    } else {
      EXPECT_GT(firstRow, lastRow + 1e-3);  // rows shrink towards the pole
    }
  }
}

TEST(ImageBounds, MercatorRowsFollowEqualMercatorSteps) {
  const ImageGrid g = ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Mercator,
                                       10.0, 11.0, 60.0, 61.0, 1, 4);
  const double mS = Merc(60.0);
  const double mH = (Merc(61.0) - mS) / 4;
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    const Rect b = ImageBounds(g, 0, r);
    EXPECT_NEAR(b.south, InverseMerc(mS + r * mH), kTolerance);
    EXPECT_NEAR(b.north, InverseMerc(mS + (r + 1) * mH), kTolerance);
  }
}

TEST(ComputeImageGrid, Ac3dOriginLiesFourImagesWestAndSouth) {
  const ImageGrid linear = TupeloLinear();
  EXPECT_NEAR(linear.AC3DOriginLon, -88.643745 - 4 * 0.05494, kTolerance);
  EXPECT_NEAR(linear.AC3DOriginLat, 33.612474 - 4 * 0.13303, kTolerance);

  const ImageGrid mercator =
      ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Mercator, -88.643745,
                       -88.423985, 33.612474, 33.878534, 4, 2);
  const double mH = (Merc(33.878534) - Merc(33.612474)) / 2;
  EXPECT_NEAR(mercator.AC3DOriginLon, -88.643745 - 4 * 0.05494, kTolerance);
  EXPECT_NEAR(mercator.AC3DOriginLat, InverseMerc(Merc(33.612474) - 4 * mH), kTolerance);
}

TEST(ComputeImageGrid, EqualWestAndEastGiveZeroWidth) {
  const ImageGrid g = ComputeImageGrid(CoordinatesBasis::EntireArea, LatitudeSpacing::Linear, -88.5,
                                       -88.5, 33.6, 33.8, 2, 2);
  EXPECT_EQ(g.ImageWidth, 0.0);
  EXPECT_EQ(ImageBounds(g, 1, 1).west, -88.5);
  EXPECT_EQ(ImageBounds(g, 1, 1).east, -88.5);
}

}  // namespace
}  // namespace veltrana

namespace veltrana {
namespace {

// Image widths made by subtracting coordinates near 88 degrees lose a little at every step, so a
// thousand of them miss the area's east side by about 2e-12 (999 and 1000 columns both): the
// outer images still end exactly on the area's sides, in either spacing and basis, while the
// inner boundaries keep their own values.
TEST(ImageBounds, OuterSidesAreTheAreasSidesOnFineGrids) {
  for (const int n : {999, 1000}) {
    for (const LatitudeSpacing spacing : {LatitudeSpacing::Linear, LatitudeSpacing::Mercator}) {
      const ImageGrid g = ComputeImageGrid(CoordinatesBasis::EntireArea, spacing, -88.9, -88.1,
                                           33.1, 33.9, n, 1000);
      SCOPED_TRACE(n);
      EXPECT_NE(RawImageBounds(g, n - 1, 0).east, g.AreaEast);  // the loss is real
      EXPECT_EQ(ImageBounds(g, 0, 0).west, g.AreaWest);
      EXPECT_EQ(ImageBounds(g, n - 1, 0).east, g.AreaEast);
      EXPECT_EQ(ImageBounds(g, 0, 0).south, g.AreaSouth);
      EXPECT_EQ(ImageBounds(g, 0, 999).north, g.AreaNorth);
      EXPECT_EQ(ImageBounds(g, n - 2, 0).east, RawImageBounds(g, n - 2, 0).east);
      EXPECT_EQ(ImageBounds(g, n - 1, 0).west, ImageBounds(g, n - 2, 0).east);
    }
  }
  const ImageGrid sw =
      ComputeImageGrid(CoordinatesBasis::SouthWesternImage, LatitudeSpacing::Mercator, -88.9,
                       -88.8992, 33.1, 33.1008, 1000, 1000);
  EXPECT_EQ(ImageBounds(sw, 999, 999).east, sw.AreaEast);
  EXPECT_EQ(ImageBounds(sw, 999, 999).north, sw.AreaNorth);
}

}  // namespace
}  // namespace veltrana
