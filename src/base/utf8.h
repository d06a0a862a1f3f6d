#pragma once

#include <cstddef>
#include <string_view>

namespace veltrana {

// The length of the UTF-8 sequence at the start of `text` when it is well formed (shortest form,
// no surrogate, at most U+10FFFF), with its code point in `code`; 0 when it is not (or `text` is
// empty).
std::size_t Utf8Sequence(std::string_view text, char32_t& code);

// Whether the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace veltrana
