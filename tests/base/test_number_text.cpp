#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/number_text.h"

namespace veltrana {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct FormatCase {
  double value;
  int width;
  int decimals;
  std::string expected;
};

TEST(FormatNumber, WritesFixedPointTextPaddedOnTheLeft) {
  const std::vector<FormatCase> cases = {
      {5, 1, 0, "5"},
      {-88.5, 1, 0, "-89"},
      {33.6124741234, 10, 9, "33.612474123"},
      {0.5, 10, 9, "0.500000000"},  // eleven characters: no padding
      {7, 4, 0, "   7"},
      {-7, 4, 0, "  -7"},
      {0, 1, 0, "0"},
      {0, NumberWidth, NumberDecimals, "0.000000000"},
      {1, 1, 6, "1.000000"},
      {0.25, 1, 1, "0.3"},
      {123456.5, 3, 2, "123456.50"},          // a longer text is not shortened
      {1234567, 1, 0, "1234567"},             // no thousands separator
      {1e20, 1, 0, "100000000000000000000"},  // no exponent
      {-180, NumberWidth, NumberDecimals, "-180.000000000"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals), c.expected)
        << c.value << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(FormatNumber, RoundsExactHalvesAwayFromZero) {
  const std::vector<FormatCase> cases = {
      {0.5, 1, 0, "1"},
      {1.5, 1, 0, "2"},
      {2.5, 1, 0, "3"},
      {-2.5, 1, 0, "-3"},
      {4.5, 1, 0, "5"},
      {0.625, 1, 2, "0.63"},
      {-0.625, 1, 2, "-0.63"},
      // 2^-10 = 0.0009765625 is an exact half at nine decimals.
      {0.0009765625, 10, 9, "0.000976563"},
      {-0.0009765625, 10, 9, "-0.000976563"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals), c.expected)
        << c.value << " decimals " << c.decimals;
  }
}

TEST(FormatNumber, ValuesJustBelowAHalfRoundDown) {
  EXPECT_EQ(FormatNumber(std::nextafter(0.5, 0.0), 1, 0), "0");
  EXPECT_EQ(FormatNumber(std::nextafter(2.5, 0.0), 1, 0), "2");
  EXPECT_EQ(FormatNumber(std::nextafter(-2.5, 0.0), 1, 0), "-2");
  EXPECT_EQ(FormatNumber(std::nextafter(0.625, 0.0), 1, 2), "0.62");
}

// The value's exact decimal expansion rounded half away from zero by hand: the reference for
// the shortcut that formats most values from their scaled integer.
std::string ExactlyRounded(double value, int decimals) {
  std::vector<char> buffer(1600);
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                 std::chars_format::fixed, 1100)
                       .ptr;
  std::string digits(buffer.data(), end);  // exact: every double has fewer decimals than that
  const std::size_t point = digits.find('.');
  std::string kept = digits.substr(0, point) + digits.substr(point + 1, decimals);
  if (digits[point + 1 + decimals] >= '5') {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i < 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i];
    }
  }
  std::string text = kept.substr(0, kept.size() - decimals);
  if (decimals > 0) text += "." + kept.substr(kept.size() - decimals);
  return (std::signbit(value) ? "-" : "") + text;
}

TEST(FormatNumber, AgreesWithTheExactExpansionOnRandomValues) {
  std::mt19937_64 random(15122026);
  for (int i = 0; i < 100000; ++i) {
    const int decimals = static_cast<int>(random() % 13);
    const double magnitude = std::ldexp(1.0, static_cast<int>(random() % 40) - 20);
    double value = std::uniform_real_distribution<double>(-magnitude, magnitude)(random);
    // Every tenth value an exact tie or its neighbours, where the shortcut must step aside.
    if (i % 10 == 0) {
      value = (static_cast<double>(random() % 100000) + 0.5) / std::pow(10.0, decimals % 4);
      if (random() % 2) value = std::nextafter(value, (random() % 2) ? 0.0 : 1e9);
    }
    ASSERT_EQ(FormatNumber(value, 1, decimals), ExactlyRounded(value, decimals))
        << std::hexfloat << value << " decimals " << decimals;
  }
}

TEST(WriteCoordinateNumber, WritesWhatFormatNumberDoesOrStepsAside) {
  std::mt19937_64 random(20261215);
  std::vector<double> values = {0.0,           -0.0,  1e-10, -1e-10, 0.5e-9, 2.5e-9, 180.0,
                                -88.123456789, 4.5e6, 1e15,  -1e300, kInf,   -kInf,  kNan};
  for (int i = 0; i < 200000; ++i) {
    const double magnitude = std::ldexp(1.0, static_cast<int>(random() % 44) - 30);
    double value = std::uniform_real_distribution<double>(-magnitude, magnitude)(random);
    if (i % 10 == 0) value = (std::floor(value * 1e9) + 0.5) / 1e9;  // near a tie
    values.push_back(value);
  }
  int written = 0;
  for (double value : values) {
    char buffer[MaxCoordinateNumber];
    const char* end = WriteCoordinateNumber(buffer, value);
    if (end == nullptr) continue;
    ++written;
    ASSERT_LE(end - buffer, MaxCoordinateNumber);
    ASSERT_EQ(std::string(buffer, static_cast<std::size_t>(end - buffer)),
              FormatNumber(value, NumberWidth, NumberDecimals))
        << std::hexfloat << value;
  }
  // Only the special values, the huge ones and the near ties (one value in ten) step aside.
  EXPECT_GT(written, 175000);
  char buffer[MaxCoordinateNumber];
  EXPECT_EQ(WriteCoordinateNumber(buffer, kNan), nullptr);
  EXPECT_EQ(WriteCoordinateNumber(buffer, -kInf), nullptr);
}

TEST(FormatNumber, KeepsTheMinusSignOfValuesThatRoundToZero) {
  EXPECT_EQ(FormatNumber(-0.0, 1, 0), "-0");
  EXPECT_EQ(FormatNumber(-0.0, NumberWidth, NumberDecimals), "-0.000000000");
  EXPECT_EQ(FormatNumber(-0.0000000001, 10, 9), "-0.000000000");
  EXPECT_EQ(FormatNumber(-0.4, 1, 0), "-0");
  EXPECT_EQ(FormatNumber(-0.4, 3, 0), " -0");
}

TEST(FormatNumber, WritesSpecialValuesAsWords) {
  EXPECT_EQ(FormatNumber(kNan, 1, 0), "Nan");
  EXPECT_EQ(FormatNumber(kNan, 10, 9), "       Nan");
  EXPECT_EQ(FormatNumber(kInf, 1, 9), "+Inf");
  EXPECT_EQ(FormatNumber(-kInf, 1, 9), "-Inf");
  EXPECT_EQ(FormatNumber(-kInf, 6, 0), "  -Inf");
}

struct ParseCase {
  std::string text;
  double value;
  int status;
};

void ExpectParses(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    const ParsedNumber parsed = ParseNumberStatus(c.text);
    EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(parsed.status, c.status) << '"' << c.text << '"';
  }
}

TEST(ParseNumber, ReadsTheNumberGrammar) {
  ExpectParses({
      {"  -88.6437451234", -88.643745123, 0},
      {"\t \t7", 7, 0},
      {"+7", 7, 0},
      {"5.", 5, 0},
      {".5", 0.5, 0},
      {"-.5", -0.5, 0},
      {"2e3", 2000, 0},
      {"1E-2", 0.01, 0},
      {"1e+2", 100, 0},
      {"-2.5E1", -25, 0},
      {"007", 7, 0},
      {"12.000000000000000000001", 12, 0},
  });
}

TEST(ParseNumber, FailsAtThePositionWhereReadingStopped) {
  ExpectParses({
      {"", 0, 1},     {"1,5", 0, 2}, {"1,000", 0, 2}, {"12 ", 0, 3},    {"12\t", 0, 3},
      {"abc", 0, 1},  {"  x", 0, 3}, {"-", 0, 2},     {"+", 0, 2},      {"++1", 0, 2},
      {".", 0, 2},  // neither run had a digit when the period was read
      {"-.e5", 0, 3}, {"e5", 0, 1},  {"   ", 0, 4},   {"1.2.3", 0, 4},  {"1e", 0, 3},
      {"1e+", 0, 4},  {"1ex", 0, 3}, {"1e2.5", 0, 4}, {"1.5e2x", 0, 6}, {"1 e2", 0, 2},
      {"0x10", 0, 2}, {"inf", 0, 1}, {"nan", 0, 1},   {"1d", 0, 2},
  });
}

TEST(ParseNumber, RoundsHalfToEvenAtNineDecimals) {
  ExpectParses({
      {"0.0000000005", 0, 0},
      {"0.0000000015", 0.000000002, 0},
      {"0.0000000025", 0.000000002, 0},
      {"0.0000000035", 0.000000004, 0},
      {"-0.0000000025", -0.000000002, 0},
      {"1.0000000005", 1, 0},
      {"-1.0000000005", -1, 0},
      {"1.0000000006", 1.000000001, 0},
      {"0.0009765625", 0.000976562, 0},
      {"33.6124741234", 33.612474123, 0},
  });
}

TEST(ParseNumber, AZeroResultCarriesNoSign) {
  for (const std::string text : {"-0", "-0.000000000", "-0.0000000001", "-0.0000000005", "-0e5"}) {
    const ParsedNumber parsed = ParseNumberStatus(text);
    EXPECT_EQ(parsed.status, 0) << text;
    EXPECT_EQ(parsed.value, 0.0) << text;
    EXPECT_FALSE(std::signbit(parsed.value)) << text;
    EXPECT_EQ(FormatNumber(parsed.value, NumberWidth, NumberDecimals), "0.000000000") << text;
  }
}

TEST(ParseNumber, RefusesTextsOf256CharactersOrMore) {
  const std::string longest = std::string(254, ' ') + "7";  // 255 characters
  ExpectParses({
      {longest, 7, 0},
      {" " + longest, 0, 256},
      {std::string(256, 'x'), 0, 256},
      {std::string(400, '1'), 0, 256},
  });
}

TEST(ParseNumber, GivesTheValueOfItsStatusForm) {
  for (const std::string& text :
       {std::string("1,5"), std::string("-12.5"), std::string(), std::string(300, '9')}) {
    EXPECT_EQ(ParseNumber(text), ParseNumberStatus(text).value) << text;
  }
  EXPECT_EQ(ParseNumber("-12.5"), -12.5);
}

TEST(ParseNumber, ReadsBackEveryFormattedCoordinate) {
  for (const double value :
       {-179.999999999, -88.643745123, -0.000000001, 0.0, 0.000000001, 33.612474123, 89.5, 180.0}) {
    const std::string text = FormatNumber(value, NumberWidth, NumberDecimals);
    EXPECT_EQ(ParseNumber(text), value) << text;
    EXPECT_EQ(ParseNumberStatus(text).status, 0) << text;
  }
}

// Short decimal texts take a shortcut; it must agree bit for bit with reading the text with
// from_chars and rounding to billionths, whatever the digit count, the decimals and the sign.
TEST(ParseNumber, ShortTextsReadAsTheFullConversionDoes) {
  std::mt19937_64 random(20261215);
  auto full = [](const std::string& text) {
    const bool negative = text[0] == '-';
    const std::size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    double value = 0.0;
    std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (negative) value = -value;
    return std::nearbyint(value * 1e9) / 1e9 + 0.0;
  };
  for (int i = 0; i < 200000; ++i) {
    const int whole = static_cast<int>(random() % 8);      // digits before the point
    const int decimals = static_cast<int>(random() % 12);  // up to beyond nine
    std::string text = (random() % 3 == 0) ? "-" : (random() % 5 == 0 ? "+" : "");
    for (int k = 0; k < whole; ++k) text.push_back(static_cast<char>('0' + random() % 10));
    if (whole == 0) text.push_back('0');
    if (decimals > 0 || random() % 2 == 0) text.push_back('.');
    for (int k = 0; k < decimals; ++k) text.push_back(static_cast<char>('0' + random() % 10));
    const double expected = full(text);
    const double parsed = ParseNumber(text);
    ASSERT_EQ(std::memcmp(&parsed, &expected, sizeof parsed), 0) << text;
  }
}

// A decimal comma and a thousands separator, as a German-style locale would use.
class CommaNumpunct : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  }
  void TearDown() override { std::locale::global(previous_); }

 private:
  std::locale previous_;
};

TEST_F(CommaLocale, NumberTextIgnoresTheGlobalLocale) {
  ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
  EXPECT_EQ(FormatNumber(33.6124741234, 10, 9), "33.612474123");
  EXPECT_EQ(FormatNumber(1234567, 1, 0), "1234567");
  EXPECT_EQ(FormatNumber(-2.5, 1, 0), "-3");
  EXPECT_EQ(ParseNumber("-88.6437451234"), -88.643745123);
  EXPECT_EQ(ParseNumberStatus("-88.6437451234").status, 0);
  EXPECT_EQ(ParseNumber("1,5"), 0.0);
  EXPECT_EQ(ParseNumberStatus("1,5").status, 2);
  EXPECT_EQ(ParseNumber("1.234,5"), 0.0);
  EXPECT_EQ(ParseNumberStatus("1.234,5").status, 6);
}

struct IntegerCase {
  std::string text;
  long long value;
  int status;
};

TEST(IntegerRule, AcceptsLeadingSpacesASignAndDigitsOnly) {
  const std::vector<IntegerCase> cases = {
      {"12", 12, 0},
      {"   12", 12, 0},
      {"+3", 3, 0},
      {"-4", -4, 0},
      {"007", 7, 0},
      {"2.5", 0, 2},
      {"1e2", 0, 2},
      {"", 0, 1},
      {" ", 0, 2},
      {"-", 0, 2},
      {"12 ", 0, 3},
      {"\t3", 0, 1},
      {"- 3", 0, 2},
      {"2147483647", 2147483647, 0},
      {"-2147483648", -2147483648LL, 0},
      {"2147483648", 0, 10},
  };
  for (const IntegerCase& c : cases) {
    const ParsedInteger parsed = ParseIntegerStatus(c.text);
    EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(parsed.status, c.status) << '"' << c.text << '"';
  }
}

TEST(IntegerRule, IntegerOrZeroGivesZeroForABrokenRule) {
  EXPECT_EQ(IntegerOrZero("2.5"), 0);
  EXPECT_EQ(IntegerOrZero(" 6"), 6);
  EXPECT_EQ(IntegerOrZero("-"), 0);
}

TEST(IntegerRule, StrictIntegerThrowsOnAnythingButAnInteger) {
  EXPECT_EQ(StrictInteger("-3"), -3);
  EXPECT_THROW(StrictInteger("1.0"), ConversionError);
  EXPECT_THROW(StrictInteger(""), ConversionError);
}

}  // namespace
}  // namespace veltrana
