#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace veltrana::dsflib {

using Md5Digest = std::array<std::uint8_t, 16>;

// The MD5 digest of `bytes` (the DSF footer).
Md5Digest Md5(std::string_view bytes);

}  // namespace veltrana::dsflib
