#pragma once

#include <string>
#include <vector>

#include "job/scenery_job.h"

namespace veltrana {

// Where the tools of a job are looked for when its paths leave them empty.
struct ToolSearch {
  std::string programFolder;  // the running program's folder
  std::string searchPath;     // PATH: folders separated by ':'
};

// The running program's folder and this process's PATH.
ToolSearch ThisProgramsToolSearch();

// The project's converter as a program finds it: veltrana-dsftool beside the program (the
// installed layout, one bin folder) or in the build tree's src/dsftool beside the program's own
// src/cli or src/app folder. Empty when neither is there.
std::string OwnConverterPath(const std::string& programFolder);

// The 7-Zip programs looked for on the PATH, in this order.
inline constexpr const char* kSevenZipNames[] = {"7zz", "7z", "7za"};

// Fills the empty tool paths: the converter with OwnConverterPath, and, when the job needs 7-Zip,
// the 7-Zip program with the first of kSevenZipNames on the search path. A path that is given
// (even one that does not exist, or "Not Found") is left as it is, so that validation names it.
// Returns the log lines that say what was taken, or why nothing was.
std::vector<std::string> FindMissingTools(ToolPaths& paths, bool needs7zip,
                                          const ToolSearch& search);

}  // namespace veltrana
