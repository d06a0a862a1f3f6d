// libFuzzer target: any text as a paths file, read as INI text into the three tool paths the way
// the paths file reader takes them, then written back and read again to the same paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_form.h"
#include "job/ini_text.h"
#include "job/input_file.h"
#include "job/scenery_job.h"

namespace {

using namespace veltrana;

void ApplyPaths(const IniText& text, ToolPaths& paths) {
  paths.XPlanePath = text.Get("Paths", "Xplane", paths.XPlanePath);
  paths.DSFToolPath = text.Get("Paths", "DSFTool", paths.DSFToolPath);
  paths.SevenZipPath = text.Get("Paths", "7zip", paths.SevenZipPath);
}

std::string Joined(const ToolPaths& paths) {
  std::string out;
  for (const std::string& line : PathsFileLines(paths)) out += line + "\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const IniText text(bytes);
  ToolPaths paths;
  ApplyPaths(text, paths);
  // Every look-up of another section or key must answer too.
  (void)text.Find("paths", "XPLANE");
  (void)text.Find("", "");
  const std::string saved = Joined(paths);
  ToolPaths again;
  ApplyPaths(IniText(saved), again);
  if (fuzz::ReadsBackAsWritten(saved) && Joined(again) != saved) __builtin_trap();
  return 0;
}
