#pragma once

#include <string>
#include <string_view>

#include "job/scenery_job.h"

namespace veltrana {

// The input file's text with the job's changes written into it, keeping everything else as the
// user wrote it: comments, the order and spelling of lines, other keys, the line ends (CR LF or
// LF, taken from the text's first line end) and whether the text ends with a line end. Only the
// keys whose written value differs between `before` (the job as read from the text) and `after`
// change: their first line in their section gets the new value in place (in the quotes it had, if
// any); a key that is missing is added after the last key line of its section, and a missing
// section is added at the end.
std::string UpdatedInputText(std::string_view text, const SceneryJob& before,
                             const SceneryJob& after, const ToolPaths& paths);

// Rewrites the input file at `path` with UpdatedInputText, through a temporary name; the previous
// file is first kept as `path` + ".bak". Throws IoError.
void UpdateInputFile(const std::string& path, const SceneryJob& before, const SceneryJob& after,
                     const ToolPaths& paths);

}  // namespace veltrana
