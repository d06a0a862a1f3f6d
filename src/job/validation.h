#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

inline constexpr std::string_view kSceneryNameNestedMessage =
    "Your scenery name must be one folder name, without \"/\" or \"\\\" (X-Plane loads only the "
    "packages directly inside Custom Scenery).  Please correct it and try again.";

inline constexpr std::string_view kSceneryNameCharactersMessage =
    "Your scenery name must be UTF-8 text without control characters (no tab, no line break).  "
    "Please correct it and try again.";

// The packages that every job shares: X-Plane 9's default overlays and the exclusions of every
// job with Cover Water. No job may take either name.
inline constexpr std::string_view kOverlayPackage = "0VLToverlays0";
inline constexpr std::string_view kExcludePackage = "0VLTexcludes0";

inline constexpr std::string_view kSceneryNameSharedMessage =
    "Your scenery name must not be 0VLToverlays0 or 0VLTexcludes0: Veltrana keeps the overlays "
    "and exclusions of every job in those packages.  Please choose another name and try again.";

// True when the scenery name is one of the shared packages' names, in any letter case (and with
// the trailing spaces and dots that Windows drops from a folder name).
bool SceneryNameIsSharedPackage(std::string_view scenery);

inline constexpr std::string_view kZeroAreaMessage =
    "Your scenery area has no width or no height.  Please correct the coordinates and try again.";

// The most images a job may have, and the range of image numbers in file names.
inline constexpr long long kMaxImages = 1000000;
inline constexpr long long kLargestImageNumber = 2147483647;
inline constexpr long long kSmallestImageNumber = -2147483647 - 1;

// The messages of the later checks, which name the field and its text as typed:
// The "LonEast" field is not a number ("-88.42398x5").  Please correct it and try again.
std::string NotANumberMessage(std::string_view field, std::string_view text);
// Your image grid of 3000000000 by 2 images has more than 1000000 images.  Please correct the
// "number of images" fields and try again.
std::string TooManyImagesMessage(std::string_view lonImages, std::string_view latImages);
// The column numbers run past 2147483647 ("XImageStart" 2147483647 with "LonImages" 2).  Please
// correct them and try again.  (The rows name "YImageStart" and "LatImages".)
std::string ImageNumbersTooHighMessage(bool columns, std::string_view start,
                                       std::string_view count);
// The row numbers start below -2147483648 ("YImageStart" -3000000000).  Please correct it and
// try again.
std::string ImageNumbersTooLowMessage(bool columns, std::string_view start);

// True when the scenery name is well-formed UTF-8 without control characters (C0, DEL or C1):
// it names a folder, a line of scenery_packs.ini and the text of the preview's XML.
bool SceneryNameIsPlainText(std::string_view scenery);

// True when the scenery name, used as folders under Custom Scenery, would lead outside it: an
// absolute path, a drive letter or a ".." part.
bool SceneryNameLeavesCustomScenery(std::string_view scenery);

// True when the name is a folder inside Custom Scenery: it does not leave it, and none of its
// parts is "." or empty (no leading, trailing or doubled separator, no part of spaces only), so
// it never names Custom Scenery itself. "Photo/KSTF" would nest one folder in another, which
// validation refuses on its own (X-Plane does not look into nested folders).
bool SceneryNameIsFolderInsideCustomScenery(std::string_view scenery);

// What is wrong with an existing X-Plane folder that cannot be the one X-Plane is installed in:
// it is a Custom Scenery folder itself, or it holds none.
std::optional<std::string> XPlaneFolderProblem(const std::string& xplanePath);

// Why a job may not run: the message for the log and the status line, then lines for the log only
// that say more (which path is wrong, and how).
struct ValidationProblem {
  std::string message;
  std::vector<std::string> details;
  bool operator==(const ValidationProblem&) const = default;
};

// The checks of a job before a run, in order; the first that fails gives its problem. After the
// eight checks of fields and paths and the scenery name come the numbers: every number field must
// be wholly a number, the area must have a width and a height, and the image grid must fit its
// limits. Start numbers that are not integers are left to the preparation, which raises a
// conversion error for them. Returns no problem when the job may be run.
std::optional<ValidationProblem> ValidateJob(const SceneryJob& job, const ToolPaths& paths);

}  // namespace veltrana
