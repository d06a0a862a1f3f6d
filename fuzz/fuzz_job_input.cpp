// libFuzzer target: any text as an input (job) file, read as INI text, its reading rules applied
// to a job and its paths, and the job then validated as a run would before starting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "file_form.h"
#include "job/ini_text.h"
#include "job/input_file.h"
#include "job/scenery_job.h"
#include "job/validation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrana;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const IniText text(bytes);
    SceneryJob job;
    ToolPaths paths;
    ApplyInputText(text, job, paths);
    ValidateJob(job, paths);
    // Writing the job back and reading that must give the same job.
    std::string saved;
    for (const std::string& line : InputFileLines(job, paths)) saved += line + "\n";
    SceneryJob again;
    ToolPaths againPaths;
    ApplyInputText(IniText(saved), again, againPaths);
    std::string resaved;
    for (const std::string& line : InputFileLines(again, againPaths)) resaved += line + "\n";
    if (fuzz::ReadsBackAsWritten(saved) && resaved != saved) __builtin_trap();
  } catch (const ConversionError&) {
  }
  return 0;
}
