#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "job/ini_text.h"
#include "job/scenery_job.h"

namespace veltrana {

class Reporter;

inline constexpr std::string_view PathsFileName = "vltpaths.dat";

// The input file's lines, without line ends.
std::vector<std::string> InputFileLines(const SceneryJob& job, const ToolPaths& paths);
void WriteInputFile(const std::string& path, const SceneryJob& job, const ToolPaths& paths);

// Applies the input file's reading rules, in their order, to the job and the paths: missing keys
// take the reader's defaults, empty path values keep the current paths, LITonly is left alone.
// Returns a warning line, in rule order, for each present value outside its key's list (a code,
// a list entry or yes/no), naming the key, the value and what was taken instead.
std::vector<std::string> ApplyInputText(const IniText& text, SceneryJob& job, ToolPaths& paths);

// Reads the input file at `path` as a batch does: logs "Reading input file " + path, applies the
// rules and logs "Input file read"; the reader's warnings are logged between the two. A file that
// does not exist reads as an empty one, and a line after the first says so.
// An empty path reads nothing and logs nothing, so the job stays as it is.
// Throws IoError when the entry is not a regular file (a folder, a device, a FIFO) or cannot be
// read.
void ReadInputFile(const std::string& path, SceneryJob& job, ToolPaths& paths, Reporter& report);

// The name a saved input file gets: the extension replaced by, or extended with, ".txt".
std::string InputFileSaveName(const std::string& chosen);

std::vector<std::string> PathsFileLines(const ToolPaths& paths);
// When the file exists, each of the three keys replaces its path (an empty value empties it).
// Throws IoError when the entry is not a regular file or cannot be read.
void ReadPathsFile(const std::string& path, ToolPaths& paths);
// Writes all three paths, relative ones made absolute from the current folder, and logs "Paths file
// saved" (log and status).
void SavePathsFile(const std::string& path, const ToolPaths& paths, Reporter& report);

}  // namespace veltrana
