#pragma once

#include <numbers>
#include <string_view>

namespace veltrana {

inline constexpr std::string_view ProgramVersion = "1.5";

inline double Rad(double degrees) {
  return degrees * (std::numbers::pi / 180.0);
}
inline double Deg(double radians) {
  return radians * (180.0 / std::numbers::pi);
}

// ln(tan(pi/4 + phi/2)), phi in radians.
double MercatorY(double phi);
// 2·atan(e^y) − pi/2, in radians.
double InverseMercatorY(double y);

struct DegreeLengths {
  double lon = 0.0;  // metres per degree of longitude
  double lat = 0.0;  // metres per degree of latitude
};
DegreeLengths DegreeLengthsAt(double latitudeDegrees);

// floor(x / 10) × 10: the corner of the ten-degree square that holds x.
double TenDegreeFloor(double x);

}  // namespace veltrana
