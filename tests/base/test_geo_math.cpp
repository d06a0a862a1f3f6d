#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/geo_math.h"

namespace veltrana {
namespace {

TEST(GeoMath, ProgramVersionIsOnePointFive) {
  EXPECT_EQ(ProgramVersion, "1.5");
}

TEST(GeoMath, DegreesAndRadiansConvert) {
  EXPECT_DOUBLE_EQ(Rad(180), std::numbers::pi);
  EXPECT_DOUBLE_EQ(Rad(-90), -std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(Deg(std::numbers::pi / 4), 45);
}

TEST(MercatorY, MatchesTheInverseHyperbolicSineOfTheTangent) {
  // ln(tan(pi/4 + phi/2)) = asinh(tan(phi)), an independent form of the same curve.
  EXPECT_NEAR(MercatorY(0), 0, 1e-15);
  for (const double degrees : {-85.0, -45.0, -10.5, 1.0, 33.6, 45.0, 60.0, 85.0}) {
    EXPECT_NEAR(MercatorY(Rad(degrees)), std::asinh(std::tan(Rad(degrees))), 1e-12) << degrees;
  }
  EXPECT_NEAR(MercatorY(Rad(45)), 0.881373587019543, 1e-12);
}

TEST(MercatorY, InverseMercatorYUndoesIt) {
  for (const double degrees : {-89.0, -85.0, -33.9, -0.001, 0.0, 0.5, 33.6124741, 70.0, 89.0}) {
    const double phi = Rad(degrees);
    EXPECT_NEAR(InverseMercatorY(MercatorY(phi)), phi, 1e-12) << degrees;
  }
  for (const double y : {-3.0, -0.7, 0.0, 0.25, 1.9, 3.0}) {
    EXPECT_NEAR(MercatorY(InverseMercatorY(y)), y, 1e-12) << y;
  }
}

TEST(DegreeLengthsAt, EquatorUsesTheSeriesCoefficientsDirectly) {
  const DegreeLengths lengths = DegreeLengthsAt(0);
  EXPECT_NEAR(lengths.lon, 111412.84 - 93.5 + 0.118, 1e-9);
  EXPECT_NEAR(lengths.lat, 111132.92 - 559.82 + 1.175 - 0.0023, 1e-9);
}

TEST(DegreeLengthsAt, SixtyDegreesHalvesTheFirstLongitudeTerm) {
  // cos 60° = 0.5, cos 180° = -1, cos 300° = 0.5; cos 120° = cos 240° = -0.5, cos 360° = 1.
  const DegreeLengths north = DegreeLengthsAt(60);
  EXPECT_NEAR(north.lon, 111412.84 * 0.5 + 93.5 + 0.118 * 0.5, 1e-6);
  EXPECT_NEAR(north.lat, 111132.92 + 559.82 * 0.5 - 1.175 * 0.5 - 0.0023, 1e-6);
  const DegreeLengths south = DegreeLengthsAt(-60);
  EXPECT_NEAR(south.lon, north.lon, 1e-9);
  EXPECT_NEAR(south.lat, north.lat, 1e-9);
}

TEST(TenDegreeFloor, GivesTheCornerOfTheTenDegreeSquare) {
  const std::vector<std::pair<double, double>> cases = {
      {0, 0},     {5, 0},       {9.999, 0},   {10, 10},     {179.9, 170}, {-0.5, -10},
      {-10, -10}, {-10.5, -20}, {-88.6, -90}, {-180, -180}, {-0.0, 0},    {-179.99, -180},
  };
  for (const auto& [x, corner] : cases) EXPECT_EQ(TenDegreeFloor(x), corner) << x;
}

}  // namespace
}  // namespace veltrana
