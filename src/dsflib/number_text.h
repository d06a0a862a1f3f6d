#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrana::dsflib {

// Appends `value` in fixed notation with `decimals` places, exactly as C's "%.Nf" in the C locale
// (correct rounding of the exact binary value, "-" kept on negative values that print as zero,
// never an exponent). Independent of the process locale.
void AppendFixed(std::string& out, double value, int decimals);

// Appends a decimal integer.
void AppendInt(std::string& out, long long value);

// A C-style number word: optional sign, decimal digits with optional fraction and exponent, or
// hexadecimal after "0x". Fails on anything else, including a trailing character, and on
// infinities and NaN.
bool ParseReal(std::string_view word, double& value);

// A plain decimal integer with optional sign; nothing else.
bool ParseInteger(std::string_view word, long long& value);

}  // namespace veltrana::dsflib
