#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "job/scenery_job.h"

namespace veltrana {

// The lines that follow one of the job checks' fixed messages in the log: which field or path the
// message means, its value as typed, and what is wrong with it, such as
//   LonWest = -88,743: a comma where a period is needed
// Empty for a message that already names what it means.
std::vector<std::string> ProblemDetails(std::string_view message, const SceneryJob& job,
                                        const ToolPaths& paths);

}  // namespace veltrana
