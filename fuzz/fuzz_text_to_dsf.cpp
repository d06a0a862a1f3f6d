// libFuzzer target: any text through text2dsf and, when it converts, through the writer and reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/text_to_dsf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrana::dsflib;
  try {
    const DsfFile dsf =
        TextToDsf(std::string_view(reinterpret_cast<const char*>(data), size),
                  [](const std::string&) -> std::string { throw DsfError("no files"); });
    if (!(ReadDsf(WriteDsf(dsf)) == dsf)) __builtin_trap();
  } catch (const DsfError&) {
  }
  return 0;
}
