#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dsf/mesh_records.h"
#include "planning/number_text.h"

namespace veltrana {
namespace {

// What a computed field must hold: the number its 9-decimal text reads back as, with the sign of
// a zero whose text carries one.
double ThroughText(double value) {
  const std::string text = FormatNumber(value, NumberWidth, NumberDecimals);
  const double parsed = ParseNumber(text);
  return (parsed == 0.0 && text[0] == '-') ? -0.0 : parsed;
}

TEST(ComputedFieldValue, IsWhatTheTextReadsBackAs) {
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> values = {0.0,    -0.0,   0.5e-9, -0.5e-9,      1.5e-9,
                                2.5e-9, -32768, 9999.5, 0.1234567895, -88.6437451234,
                                1e15,   -3e6,   180,    1e-300};
  for (int i = 0; i < 200000; ++i) {
    const double scale = std::pow(10.0, static_cast<int>(unit(random) * 8));
    double v = unit(random) * scale;
    // Halfway between two billionths in decimal, as near as a double gets.
    if (i % 4 == 0) v = (std::floor(v * 1e9) + 0.5) / 1e9;
    values.push_back(v);
  }
  for (double v : values) {
    const double fast = ComputedFieldValue(v);
    const double slow = ThroughText(v);
    ASSERT_EQ(std::signbit(fast), std::signbit(slow)) << v;
    ASSERT_EQ(fast, slow) << FormatNumber(v, 1, 17);
  }
}

}  // namespace
}  // namespace veltrana
