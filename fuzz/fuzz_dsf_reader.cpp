// libFuzzer target: any bytes through the DSF reader and, when they parse, through the text form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_to_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrana::dsflib;
  try {
    const DsfFile dsf = ReadDsf(std::string_view(reinterpret_cast<const char*>(data), size));
    DsfTextOptions options;
    WriteDsfText(dsf, options, [](std::string_view) {}, [](const std::string&, std::string_view) {});
  } catch (const DsfError&) {
  }
  return 0;
}
