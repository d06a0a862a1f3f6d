#include <gtest/gtest.h>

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
