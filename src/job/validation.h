#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "job/scenery_job.h"

namespace veltrana {

inline constexpr std::string_view kEmptyFieldsMessage =
    "One or more of the fields is empty, please complete the form before attempting to the "
    "generate the scenery files.";
inline constexpr std::string_view kPathsNotChosenMessage =
    "You have not selected at least one of the program paths.  Please select the correct path "
    "using the Veltrana/Paths menu.";
inline constexpr std::string_view kPathBlankMessage =
    "You have left a path blank in the input file.  Please select the correct path using the "
    "buttons above.";
inline constexpr std::string_view kLongitudeOrderMessage =
    "Your longitudes are incorrectly input.  Please correct them and try again.";
inline constexpr std::string_view kLatitudeOrderMessage =
    "Your latitudes are incorrectly input.  Please correct them and try again.";
inline constexpr std::string_view kImageCountMessage =
    "One of the \"number of images\" fields is invalid, please correct the values in these "
    "fields and try again.";
inline constexpr std::string_view kDecimalCommaMessage =
    "You must use a period (\".\") for decimation, not a comma (\",\").";
inline constexpr std::string_view kPathsIncorrectMessage =
    "One of your paths is set incorrectly.  Check them and try again.";
inline constexpr std::string_view kSceneryNameMessage =
    "Your scenery name must be a folder name inside Custom Scenery (no drive, no leading \"\\\" "
    "or \"/\", no \"..\" part).  Please correct it and try again.";

// True when the scenery name, used as folders under Custom Scenery, would lead outside it: an
// absolute path, a drive letter or a ".." part. "/" and "\" inside still nest folders.
bool SceneryNameLeavesCustomScenery(std::string_view scenery);

// The checks of a job before a run, in order; the first that fails gives its message.
// Returns no message when the job may be run.
std::optional<std::string> ValidateJob(const SceneryJob& job, const ToolPaths& paths);

}  // namespace veltrana
