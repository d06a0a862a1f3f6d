// libFuzzer target: any bytes through the DSF reader and, when they parse, through the text form.
// Bytes that start like a 7z archive are unpacked first, as a packed tile is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/seven_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrana::dsflib;
  try {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string unpacked;
    if (LooksLikeSevenZip(bytes)) {
      unpacked = UnpackFirstFile(bytes);
      bytes = unpacked;
    }
    const DsfFile dsf = ReadDsf(bytes);
    DsfTextOptions options;
    WriteDsfText(
        dsf, options, [](std::string_view) {}, [](const std::string&, std::string_view) {});
  } catch (const DsfError&) {
  }
  return 0;
}
