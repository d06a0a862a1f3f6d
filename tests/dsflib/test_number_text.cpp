#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "dsflib/number_text.h"

namespace veltrana::dsflib {
namespace {

TEST(NumberText, FixedTextMatchesCFormattingInTheCLocale) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {-121.900001907348633, 9, "-121.900001907"},
      {-0.0, 9, "-0.000000000"},
      {-1e-12, 9, "-0.000000000"},
      {1234.5670166015625, 6, "1234.567017"},
      {65535.0, 5, "65535.00000"},
      {-13.0, 1, "-13.0"},
      {359.99450675211719, 3, "359.995"},
      {1e20, 1, "100000000000000000000.0"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendFixed(out, c.value, c.decimals);
    EXPECT_EQ(out, c.text);
  }
}

// Random values of the kinds DSF text holds, and values on and next to the halfway points of
// every number of decimals, against C's own "%.*f".
TEST(NumberText, FixedTextMatchesCFormattingForManyValues) {
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> coordinate(-180.0, 180.0);
  std::uniform_int_distribution<int> decimalsOf(0, 17);
  std::uniform_int_distribution<long long> digits(-99999999, 99999999);
  const auto check = [](double value, int decimals) {
    char expected[512];
    std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
    std::string out;
    AppendFixed(out, value, decimals);
    ASSERT_EQ(out, expected) << std::hexfloat << value << " with " << decimals << " decimals";
  };
  for (int i = 0; i < 300000; ++i) {
    const int decimals = decimalsOf(random);
    check(coordinate(random), decimals);
    // A halfway point and its neighbours: digits ending in 5 one place past the decimals.
    const double half = (static_cast<double>(digits(random)) * 10.0 + 5.0) /
                        std::pow(10.0, std::min(decimals + 1, 15));
    for (const double v : {half, std::nextafter(half, 1e300), std::nextafter(half, -1e300)}) {
      check(v, decimals);
    }
    // Values the pools store: steps of a power of two.
    check(std::ldexp(static_cast<double>(digits(random)), -(i % 40)), decimals);
    if (HasFailure()) return;
  }
  for (const double v : {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, 0.125, 4503599627370495.5, 1e15, 5e-324,
                         -5e-324, 1.7976931348623157e308}) {
    for (int decimals = 0; decimals <= 17; ++decimals) check(v, decimals);
  }
}

TEST(NumberText, ReadsTheNumberFormsOfCButNothingElse) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"-1.219e2", true, -121.9},
      {"+47.1", true, 47.1},
      {"5E0", true, 5},
      {".0", true, 0},
      {"0x10", true, 16},
      {"-0x1p-1", true, -0.5},
      {"-121,8", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"1.0x", false, 0},
      {"+-1", false, 0},
  };
  for (const auto& c : cases) {
    double v = 0.0;
    EXPECT_EQ(ParseReal(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  long long i = 0;
  EXPECT_TRUE(ParseInteger("-1", i));
  EXPECT_EQ(i, -1);
  EXPECT_TRUE(ParseInteger("+7", i));
  EXPECT_FALSE(ParseInteger("1.0", i));
  EXPECT_FALSE(ParseInteger("", i));
}

}  // namespace
}  // namespace veltrana::dsflib
