#include "dsflib/md5.h"

#include <nettle/md5.h>

namespace veltrana::dsflib {

Md5Digest Md5(std::string_view bytes) {
  md5_ctx ctx;
  md5_init(&ctx);
  // nettle takes a size_t length, so any buffer goes in one call.
  md5_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  Md5Digest digest{};
  md5_digest(&ctx, digest.size(), digest.data());
  return digest;
}

}  // namespace veltrana::dsflib
