#include "dsflib/number_text.h"

#include <charconv>
#include <cmath>

namespace veltrana::dsflib {

void AppendFixed(std::string& out, double value, int decimals) {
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
