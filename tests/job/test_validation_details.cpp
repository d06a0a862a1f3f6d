#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job/validation.h"
#include "job/validation_details.h"
#include "platform/program_location.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

struct DetailCase {
  const char* name;
  std::function<void(SceneryJob&, ToolPaths&)> change;
  std::string_view message;
  std::vector<std::string> details;  // "@" stands for the current folder
};

// The lines after each fixed message name the field, its value and what is wrong.
TEST(ProblemDetails, TheLinesAfterAMessageNameTheFieldItsValueAndTheFault) {
  const testing::TempDir dir;
  const testing::ScopedWorkingFolder cwd(dir.path());
  testing::WriteFile(dir.path() / "tools/DSFTool", "");
  testing::WriteFile(dir.path() / "tools/7zz", "");
  fs::create_directories(dir.path() / "X-Plane 11/Custom Scenery");
  SceneryJob base;
  base.Scenery = "KSTF";
  base.LonImages = "2";
  base.LatImages = "2";
  base.LonWest = "-88.6";
  base.LonEast = "-88.4";
  base.LatSouth = "33.1";
  base.LatNorth = "33.9";
  base.Version = XPlaneVersion::V11;
  const ToolPaths tools{(dir.path() / "X-Plane 11").string(),
                        (dir.path() / "tools/DSFTool").string(),
                        (dir.path() / "tools/7zz").string()};

  const std::vector<DetailCase> cases = {
      {"every empty field",
       [](SceneryJob& j, ToolPaths&) { j.LonWest = j.FarLOD = ""; },
       kEmptyFieldsMessage,
       {"  LonWest in [InitCoords] (the western longitude) is empty",
        "  FarLOD in [LOD] (the far level-of-detail distance) is empty"}},
      {"a path not found",
       [](SceneryJob&, ToolPaths& p) { p.XPlanePath = "Not Found"; },
       kPathsNotChosenMessage,
       {"  The X-Plane folder path (Xplane in [Paths]) is \"Not Found\""}},
      {"a blank converter and 7-Zip",
       [](SceneryJob&, ToolPaths& p) { p.DSFToolPath = p.SevenZipPath = ""; },
       kPathBlankMessage,
       {"  The DSF converter path (DSFTool in [Paths]) is empty",
        "  The 7-Zip program path (7zip in [Paths]) is empty: X-Plane 10 to 12 tiles are "
        "7-Zip-packed"}},
      {"a decimal comma read as 0",
       [](SceneryJob& j, ToolPaths&) { j.LonWest = "-88,743"; },
       kLongitudeOrderMessage,
       {"  LonWest = -88,743: a comma where a period is needed",
        "  LonWest is read as 0, east of LonEast = -88.4"}},
      {"swapped longitudes",
       [](SceneryJob& j, ToolPaths&) {
         j.LonWest = "-88.4";
         j.LonEast = "-88.6";
       },
       kLongitudeOrderMessage,
       {"  LonWest = -88.4 lies east of LonEast = -88.6: swap them"}},
      {"a latitude that is not a number",
       [](SceneryJob& j, ToolPaths&) { j.LatNorth = "33.9N"; },
       kLatitudeOrderMessage,
       {"  LatNorth = 33.9N: not a number (reading stopped at character 5)",
        "  LatSouth is read as 33.1, north of LatNorth = 0"}},
      {"no image columns",
       [](SceneryJob& j, ToolPaths&) { j.LonImages = "0"; },
       kImageCountMessage,
       {"  LonImages = 0: the number of image columns must be above 0"}},
      {"commas that pass the order checks",
       [](SceneryJob& j, ToolPaths&) {
         j.NearLOD = "0,5";
         j.LonWest = "88,6";
         j.LonEast = "88,4";
       },
       kDecimalCommaMessage,
       {"  NearLOD = 0,5: a comma where a period is needed",
        "  LonWest = 88,6: a comma where a period is needed",
        "  LonEast = 88,4: a comma where a period is needed"}},
      {"a relative converter path that is not there",
       [](SceneryJob&, ToolPaths& p) { p.DSFToolPath = "build/src/dsftool/veltrana-dsftool"; },
       kPathsIncorrectMessage,
       {"  The DSF converter \"build/src/dsftool/veltrana-dsftool\" does not exist.",
        "  Relative paths are taken from the current folder, @"}},
  };
  for (const DetailCase& c : cases) {
    SceneryJob job = base;
    ToolPaths paths = tools;
    c.change(job, paths);
    const std::optional<ValidationProblem> problem = ValidateJob(job, paths);
    ASSERT_TRUE(problem.has_value()) << c.name;
    EXPECT_EQ(problem->message, c.message) << c.name;
    std::vector<std::string> expected;
    for (std::string line : c.details) {
      if (const std::size_t at = line.find('@'); at != std::string::npos) {
        line.replace(at, 1, CurrentFolder());
      }
      expected.push_back(line);
    }
    EXPECT_EQ(problem->details, expected) << c.name;
  }
}

}  // namespace
}  // namespace veltrana
