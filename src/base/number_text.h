#pragma once

#include <string>
#include <string_view>

namespace veltrana {

// Width and decimals of every coordinate-like value the system writes.
inline constexpr int NumberWidth = 10;
inline constexpr int NumberDecimals = 9;

// Fixed-point text: halves round away from zero, a set sign bit always gives "-" (also for
// values that round to zero), "Nan"/"+Inf"/"-Inf" for the special values, left-padded with
// spaces to `width`. Never depends on the locale.
std::string FormatNumber(double value, int width, int decimals);
// The same text appended to `out`.
void AppendNumber(std::string& out, double value, int width, int decimals);
// FormatNumber(value, NumberWidth, NumberDecimals) written at `out`, which has room for
// MaxCoordinateNumber characters, when the text can be decided quickly (nearly always); returns
// its end, or nullptr when only AppendNumber can write it.
inline constexpr int MaxCoordinateNumber = 36;
char* WriteCoordinateNumber(char* out, double value);

struct ParsedNumber {
  double value = 0.0;
  int status = 0;  // 0 on success, else the 1-based position where reading stopped
};

// Decimal text to a double rounded (half to even) to NumberDecimals places.
ParsedNumber ParseNumberStatus(std::string_view text);

// As above, the value alone.
double ParseNumber(std::string_view text);

// The integer rule of image counts: optional leading spaces, optional sign, decimal digits and
// nothing else. A text that breaks the rule gives 0 and its status is the offending position.
struct ParsedInteger {
  long long value = 0;
  int status = 0;
};
ParsedInteger ParseIntegerStatus(std::string_view text);
int IntegerOrZero(std::string_view text);

// Strict integer conversion: throws ConversionError when the text is not an integer.
int StrictInteger(std::string_view text);

}  // namespace veltrana
