#include "base/geo_math.h"

#include <cmath>

namespace veltrana {

double MercatorY(double phi) {
  return std::log(std::tan(std::numbers::pi / 4.0 + phi / 2.0));
}

double InverseMercatorY(double y) {
  return 2.0 * std::atan(std::exp(y)) - std::numbers::pi / 2.0;
}

DegreeLengths DegreeLengthsAt(double latitudeDegrees) {
  const double phi = Rad(latitudeDegrees);
  DegreeLengths lengths;
  lengths.lon = 111412.84 * std::cos(phi) - 93.5 * std::cos(3 * phi) + 0.118 * std::cos(5 * phi);
  lengths.lat = 111132.92 - 559.82 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi) -
                0.0023 * std::cos(6 * phi);
  return lengths;
}

double TenDegreeFloor(double x) {
  return std::floor(x / 10.0) * 10.0;
}

}  // namespace veltrana
