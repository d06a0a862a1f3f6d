#include "job/tool_finder.h"

#include <filesystem>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/program_location.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConverterName = "veltrana-dsftool";

}  // namespace

ToolSearch ThisProgramsToolSearch() {
  return ToolSearch{RunningProgramFolder(), SearchPathOfThisProcess()};
}

std::string OwnConverterPath(const std::string& programFolder) {
  if (programFolder.empty()) return std::string();
  const fs::path folder(programFolder);
  for (const fs::path& candidate :
       {folder / kConverterName, folder / ".." / "dsftool" / kConverterName}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
  }
  return std::string();
}

std::vector<std::string> FindMissingTools(ToolPaths& paths, bool needs7zip,
                                          const ToolSearch& search) {
  std::vector<std::string> lines;
  if (paths.DSFToolPath.empty()) {
    paths.DSFToolPath = OwnConverterPath(search.programFolder);
    if (!paths.DSFToolPath.empty()) {
      lines.push_back("The DSF converter path is empty: taking this program's own " +
                      std::string(kConverterName) + ", " + paths.DSFToolPath);
    } else {
      lines.push_back(
          "The DSF converter path is empty, and there is no " + std::string(kConverterName) +
          " beside this program" +
          (search.programFolder.empty() ? std::string() : " (in " + search.programFolder + ")"));
    }
  }
  if (needs7zip && paths.SevenZipPath.empty()) {
    for (const char* name : kSevenZipNames) {
      paths.SevenZipPath = FindOnSearchPath(name, search.searchPath);
      if (paths.SevenZipPath.empty()) continue;
      paths.SevenZipPath = AbsolutePath(paths.SevenZipPath);
      lines.push_back("The 7-Zip path is empty: taking " + std::string(name) + " from the PATH, " +
                      paths.SevenZipPath);
      break;
    }
    if (paths.SevenZipPath.empty()) {
      lines.push_back(
          "The 7-Zip path is empty, and none of 7zz, 7z and 7za is on the PATH (install 7-Zip, "
          "such as Debian's 7zip package, or name the program in the input file)");
    }
  }
  return lines;
}

}  // namespace veltrana
