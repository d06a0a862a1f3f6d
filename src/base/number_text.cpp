#include "base/number_text.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/errors.h"

namespace veltrana {
namespace {

// True when |value| × 10^decimals lies exactly halfway between two integers. With
// value = m × 2^e and m odd, value × 10^d = m × 5^d × 2^(e+d), and 5^d is odd, so the product
// is a half-integer exactly when e + d = -1.
bool IsExactTie(double magnitude, int decimals) {
  if (magnitude == 0.0) return false;
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction × 2^exponent
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  while ((mantissa & 1u) == 0) {
    mantissa >>= 1;
    ++exponent;
  }
  return exponent + decimals == -1;
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of v < 100 at `at`.
inline void PutPair(char* at, std::uint32_t v) {
  at[0] = kPairs[2 * v];
  at[1] = kPairs[2 * v + 1];
}

// Exactly `count` digits of v, written before `p`; returns where they begin.
inline char* PutDigits(char* p, std::uint64_t v, int count) {
  for (; count >= 2; count -= 2) {
    p -= 2;
    PutPair(p, static_cast<std::uint32_t>(v % 100));
    v /= 100;
  }
  if (count == 1) *--p = static_cast<char>('0' + v % 10);
  return p;
}

// The coordinates' nine decimals, before `p`, in 32-bit pieces that do not wait on each other.
inline char* PutNineDecimals(char* p, std::uint32_t nine) {
  const std::uint32_t high = nine / 10000;  // five digits
  const std::uint32_t low = nine % 10000;   // four digits
  p -= 9;
  p[0] = static_cast<char>('0' + high / 10000);
  PutPair(p + 1, high % 10000 / 100);
  PutPair(p + 3, high % 100);
  PutPair(p + 5, low / 100);
  PutPair(p + 7, low % 100);
  return p;
}

// The whole part, at least one digit, before `p`.
inline char* PutWholeDigits(char* p, std::uint64_t integer) {
  while (integer >= 100) {
    p -= 2;
    PutPair(p, static_cast<std::uint32_t>(integer % 100));
    integer /= 100;
  }
  if (integer >= 10) {
    p -= 2;
    PutPair(p, static_cast<std::uint32_t>(integer));
  } else {
    *--p = static_cast<char>('0' + integer);
  }
  return p;
}

// k units of 10^-decimals as fixed-point text, written before `end`, filled from the end two
// digits at a time: the decimals, the point, then the whole part. Returns where it begins.
inline char* PutFixed(char* end, std::uint64_t k, int decimals) {
  char* p = end;
  std::uint64_t integer = k;
  if (decimals == 9) {
    integer = k / 1000000000;
    p = PutNineDecimals(p, static_cast<std::uint32_t>(k % 1000000000));
    *--p = '.';
  } else if (decimals > 0) {
    const auto scale = static_cast<std::uint64_t>(kPowersOfTen[decimals]);
    integer = k / scale;
    p = PutDigits(p, k % scale, decimals);
    *--p = '.';
  }
  return PutWholeDigits(p, integer);
}

// The digits of |value| rounded half away from zero to `decimals` places, without to_chars, when
// that rounding can be decided from |value| × 10^decimals as computed: the product is within
// half an ulp of the exact one, so away from a half its rounding is the exact product's. Writes
// them at `text` (at most 34 characters) and returns their end, or nullptr when the slow, exact
// path must decide.
char* FastFixedDigits(double magnitude, int decimals, char* text) {
  if (decimals > 15) return nullptr;
  const double scaled = magnitude * kPowersOfTen[decimals];
  if (!(scaled < 0x1p52)) return nullptr;
  // Below 2^52 and not negative, truncating to an integer is the floor, and exact.
  const double whole = static_cast<double>(static_cast<std::uint64_t>(scaled));
  const double fraction = scaled - whole;  // exact
  if (std::fabs(fraction - 0.5) <= scaled * 0x1p-50 + 0x1p-60) return nullptr;
  const auto k = static_cast<std::uint64_t>(fraction > 0.5 ? whole + 1 : whole);
  char digits[40];
  const char* p = PutFixed(digits + sizeof digits, k, decimals);
  const auto length = static_cast<std::size_t>(digits + sizeof digits - p);
  std::memcpy(text, p, length);
  return text + length;
}

// What the scan of a number's text found: where the number begins after blanks and sign, its
// digits (as an integer while they fit) and decimals, and where the scan stopped.
struct ScannedDigits {
  bool negative = false;
  std::size_t numberStart = 0;
  std::size_t digits = 0;
  std::uint64_t mantissa = 0;
  std::size_t decimals = 0;
  std::size_t end = 0;
};

ScannedDigits ScanDigits(std::string_view text) {
  const std::size_t n = text.size();
  ScannedDigits s;
  std::size_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    s.negative = text[i] == '-';
    ++i;
  }
  s.numberStart = i;
  // The digits as an integer while they fit, for the short texts of a DSF (up to 9 decimals).
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    if (s.digits < 19) s.mantissa = s.mantissa * 10 + static_cast<unsigned>(text[i] - '0');
    ++i, ++s.digits;
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      if (s.digits < 19) s.mantissa = s.mantissa * 10 + static_cast<unsigned>(text[i] - '0');
      ++i, ++s.digits, ++s.decimals;
    }
  }
  s.end = i;
  return s;
}

// A text that is exactly k billionths with k = mantissa × 10^(9 - decimals). Below 2^50 the
// general path's product value × 10^9 lies within a quarter of k, so it rounds to k, and the
// result is k / 10^9 either way. False when the general path must read it.
bool ShortNumber(const ScannedDigits& s, double& value) {
  if (s.digits > 18 || s.decimals > 9) return false;
  constexpr std::uint64_t kScale[] = {1000000000, 100000000, 10000000, 1000000, 100000,
                                      10000,      1000,      100,      10,      1};
  const std::uint64_t limit = (std::uint64_t{1} << 50) / kScale[s.decimals];
  if (s.mantissa >= limit) return false;
  const double magnitude = static_cast<double>(s.mantissa * kScale[s.decimals]) / 1e9;
  value = (s.negative ? -magnitude : magnitude) + 0.0;
  return true;
}

// The number in `body` (digits, point and exponent, already checked), rounded to a whole
// number of billionths. The grammar is a subset of from_chars' general format, which rounds
// correctly and ignores the locale.
double GeneralNumber(std::string_view body, bool negative) {
  double value = 0.0;
  const auto result =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Outside the system's domain; keep it finite-or-infinite rather than undefined.
    const bool tiny =
        body.find("e-") != std::string_view::npos || body.find("E-") != std::string_view::npos;
    value = tiny ? 0.0 : INFINITY;
  }
  if (negative) value = -value;
  // Rounding to a whole number of billionths; adding +0.0 drops the sign of a zero result.
  return std::nearbyint(value * 1e9) / 1e9 + 0.0;
}

}  // namespace

void AppendNumber(std::string& out, double value, int width, int decimals) {
  const std::size_t start = out.size();
  if (std::isnan(value)) {
    out += "Nan";
  } else if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
  } else {
    double magnitude = std::fabs(value);
    if (std::signbit(value)) out.push_back('-');
    char digits[40];
    if (char* end = FastFixedDigits(magnitude, decimals, digits)) {
      out.append(digits, static_cast<std::size_t>(end - digits));
    } else {
      // to_chars rounds exact ties to even; ours go away from zero. One ulp up turns such a tie
      // into a value just above it without reaching the next rounding boundary.
      if (IsExactTie(magnitude, decimals)) magnitude = std::nextafter(magnitude, INFINITY);
      std::array<char, 96> buffer{};
      const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                        std::chars_format::fixed, decimals);
      out.append(buffer.data(), result.ptr);
    }
  }
  const std::size_t length = out.size() - start;
  if (static_cast<int>(length) < width) out.insert(start, width - length, ' ');
}

char* WriteCoordinateNumber(char* out, double value) {
  if (!std::isfinite(value)) return nullptr;
  if (std::signbit(value)) *out++ = '-';
  // Nine decimals make at least eleven characters, so the width never pads.
  static_assert(NumberDecimals == 9 && NumberWidth <= 11);
  return FastFixedDigits(std::fabs(value), NumberDecimals, out);
}

std::string FormatNumber(double value, int width, int decimals) {
  std::string text;
  AppendNumber(text, value, width, decimals);
  return text;
}

ParsedNumber ParseNumberStatus(std::string_view text) {
  if (text.size() >= 256) return {0.0, 256};
  const std::size_t n = text.size();
  auto failAt = [](std::size_t index) { return ParsedNumber{0.0, static_cast<int>(index) + 1}; };
  const ScannedDigits scanned = ScanDigits(text);
  std::size_t i = scanned.end;
  if (scanned.digits == 0) return failAt(i);
  double value = 0.0;
  if (i == n && ShortNumber(scanned, value)) return {value, 0};
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++exponentDigits;
    if (exponentDigits == 0) return failAt(i);
  }
  if (i < n) return failAt(i);
  return {GeneralNumber(text.substr(scanned.numberStart), scanned.negative), 0};
}

double ParseNumber(std::string_view text) {
  return ParseNumberStatus(text).value;
}

ParsedInteger ParseIntegerStatus(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto failAt = [](std::size_t index) { return ParsedInteger{0, static_cast<int>(index) + 1}; };
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == n) return failAt(i);
  long long value = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return failAt(i);
    value = value * 10 + (c - '0');
    if (value > static_cast<long long>(INT_MAX) + (negative ? 1 : 0)) return failAt(i);
  }
  return {negative ? -value : value, 0};
}

int IntegerOrZero(std::string_view text) {
  return static_cast<int>(ParseIntegerStatus(text).value);
}

int StrictInteger(std::string_view text) {
  const ParsedInteger parsed = ParseIntegerStatus(text);
  if (parsed.status != 0) {
    throw ConversionError("\"" + std::string(text) + "\" is not a valid integer value");
  }
  return static_cast<int>(parsed.value);
}

}  // namespace veltrana
