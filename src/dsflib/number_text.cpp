#include "dsflib/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace veltrana::dsflib {

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// AppendFixed for the common case, without the general formatter: the value times 10^decimals,
// rounded to the nearest integer, holds the digits. The product is rounded once, and rounding
// keeps order, so it lies on the same side of the halfway point between two integers as the
// exact product does, or on that point itself. Returns false, having written nothing, then
// (ties and near-ties are left to the general formatter's exact rounding), and for values or
// decimals out of its range.
bool AppendFixedFast(std::string& out, double value, int decimals) {
  if (decimals < 0 || decimals > 15 || !std::isfinite(value)) return false;
  const double scaled = std::fabs(value) * kPowersOfTen[decimals];
  if (!(scaled < 4503599627370496.0)) return false;  // 2^52: integers and halves stay exact
  const double whole = std::floor(scaled);
  // Exact from a fraction of a quarter up; below that it stays clearly negative.
  const double side = (scaled - whole) - 0.5;
  if (side == 0.0) return false;
  const auto k = static_cast<std::uint64_t>(whole) + (side > 0.0 ? 1 : 0);
  char digits[24];
  const auto n =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, k).ptr - digits);
  if (std::signbit(value)) out.push_back('-');
  const auto d = static_cast<std::size_t>(decimals);
  if (d == 0) {
    out.append(digits, n);
  } else if (n <= d) {
    out.append("0.");
    out.append(d - n, '0');
    out.append(digits, n);
  } else {
    out.append(digits, n - d);
    out.push_back('.');
    out.append(digits + (n - d), d);
  }
  return true;
}

}  // namespace

void AppendFixed(std::string& out, double value, int decimals) {
  if (AppendFixedFast(out, value, decimals)) return;
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

void AppendInt(std::string& out, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

bool ParseReal(std::string_view word, double& value) {
  bool negative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  if (word.empty() || word[0] == '+' || word[0] == '-') return false;
  std::chars_format format = std::chars_format::general;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    format = std::chars_format::hex;
  }
  double v = 0.0;
  const auto result = std::from_chars(word.data(), word.data() + word.size(), v, format);
  if (result.ec != std::errc() || result.ptr != word.data() + word.size() || !std::isfinite(v))
    return false;
  value = negative ? -v : v;
  return true;
}

bool ParseInteger(std::string_view word, long long& value) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty() || word[0] == '+') return false;
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

}  // namespace veltrana::dsflib
