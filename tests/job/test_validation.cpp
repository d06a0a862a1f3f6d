#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "job/validation.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

const std::string kEmpty =
    "One or more of the fields is empty, please complete the form before attempting to the "
    "generate the scenery files.";
const std::string kNotChosen =
    "You have not selected at least one of the program paths.  Please select the correct path "
    "using the Veltrana/Paths menu.";
const std::string kBlank =
    "You have left a path blank in the input file.  Please select the correct path using the "
    "buttons above.";
const std::string kLongitudes =
    "Your longitudes are incorrectly input.  Please correct them and try again.";
const std::string kLatitudes =
    "Your latitudes are incorrectly input.  Please correct them and try again.";
const std::string kCounts =
    "One of the \"number of images\" fields is invalid, please correct the values in these fields "
    "and try again.";
const std::string kComma = "You must use a period (\".\") for decimation, not a comma (\",\").";
const std::string kPaths = "One of your paths is set incorrectly.  Check them and try again.";
const std::string kSceneryName =
    "Your scenery name must be a folder name inside Custom Scenery (no drive, no leading \"\\\" or "
    "\"/\", no \"..\" part).  Please correct it and try again.";

// A runnable job for X-Plane 11 whose tool paths exist in a temporary folder.
class ValidateJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(dir_.path() / "tools" / "DSFTool", "");
    testing::WriteFile(dir_.path() / "tools" / "7za", "");
    std::filesystem::create_directories(dir_.path() / "X-Plane 11");
    paths_ = {Path("X-Plane 11"), Path("tools/DSFTool"), Path("tools/7za")};
    job_.Scenery = "KSTF";
    job_.LonImages = "4";
    job_.LatImages = "3";
    job_.LonWest = "-88.6";
    job_.LonEast = "-88.4";
    job_.LatSouth = "33.1";
    job_.LatNorth = "33.9";
    job_.Version = XPlaneVersion::V11;
  }
  std::string Path(const std::string& relative) const { return (dir_.path() / relative).string(); }

  struct Case {
    std::string name;
    std::function<void(SceneryJob&, ToolPaths&)> change;
    std::optional<std::string> message;  // none: the job passes
  };
  void ExpectOutcomes(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      SceneryJob job = job_;
      ToolPaths paths = paths_;
      c.change(job, paths);
      EXPECT_EQ(ValidateJob(job, paths), c.message) << c.name;
    }
  }

  testing::TempDir dir_;
  SceneryJob job_;
  ToolPaths paths_;
};

TEST_F(ValidateJobTest, ARunnableJobPassesSilently) {
  EXPECT_EQ(ValidateJob(job_, paths_), std::nullopt);
}

TEST_F(ValidateJobTest, EveryEmptyRequiredFieldIsRefused) {
  const std::vector<std::pair<const char*, std::string SceneryJob::*>> required = {
      {"Scenery", &SceneryJob::Scenery},     {"LonImages", &SceneryJob::LonImages},
      {"LatImages", &SceneryJob::LatImages}, {"LonWest", &SceneryJob::LonWest},
      {"LonEast", &SceneryJob::LonEast},     {"LatSouth", &SceneryJob::LatSouth},
      {"LatNorth", &SceneryJob::LatNorth},   {"NearLOD", &SceneryJob::NearLOD},
      {"FarLOD", &SceneryJob::FarLOD}};
  std::vector<Case> cases;
  for (const auto& [name, field] : required) {
    cases.push_back({std::string("empty ") + name,
                     [f = field](SceneryJob& j, ToolPaths&) { j.*f = ""; }, kEmpty});
  }
  // Start numbers are not required here.
  cases.push_back({"empty XImageStart",
                   [](SceneryJob& j, ToolPaths&) { j.XImageStart = j.YImageStart = ""; },
                   std::nullopt});
  // A text of spaces is not empty: it passes the first check and reads as 0 later.
  cases.push_back(
      {"spaces as scenery", [](SceneryJob& j, ToolPaths&) { j.Scenery = "  "; }, std::nullopt});
  cases.push_back(
      {"spaces as image count", [](SceneryJob& j, ToolPaths&) { j.LonImages = " "; }, kCounts});
  ExpectOutcomes(cases);
}

TEST_F(ValidateJobTest, ToolPathsMustBeChosenAndFilled) {
  const auto v9 = [](SceneryJob& j) { j.Version = XPlaneVersion::V9; };
  ExpectOutcomes({
      {"X-Plane not found", [](SceneryJob&, ToolPaths& p) { p.XPlanePath = "Not Found"; },
       kNotChosen},
      {"DSFTool not found", [](SceneryJob&, ToolPaths& p) { p.DSFToolPath = "Not Found"; },
       kNotChosen},
      {"7-Zip not found for 11", [](SceneryJob&, ToolPaths& p) { p.SevenZipPath = "Not Found"; },
       kNotChosen},
      {"7-Zip not found for 10",
       [](SceneryJob& j, ToolPaths& p) {
         j.Version = XPlaneVersion::V10;
         p.SevenZipPath = "Not Found";
       },
       kNotChosen},
      {"7-Zip not found for 9",
       [&](SceneryJob& j, ToolPaths& p) {
         v9(j);
         p.SevenZipPath = "Not Found";
       },
       std::nullopt},
      {"not found in another case", [](SceneryJob&, ToolPaths& p) { p.XPlanePath = "not found"; },
       kPaths},
      {"X-Plane blank", [](SceneryJob&, ToolPaths& p) { p.XPlanePath = ""; }, kBlank},
      {"DSFTool blank", [](SceneryJob&, ToolPaths& p) { p.DSFToolPath = ""; }, kBlank},
      {"7-Zip blank for 11", [](SceneryJob&, ToolPaths& p) { p.SevenZipPath = ""; }, kBlank},
      {"7-Zip blank for 9",
       [&](SceneryJob& j, ToolPaths& p) {
         v9(j);
         p.SevenZipPath = "";
       },
       std::nullopt},
      {"7-Zip blank for 8",
       [](SceneryJob& j, ToolPaths& p) {
         j.Version = XPlaneVersion::V8;
         p.SevenZipPath = "";
       },
       std::nullopt},
      {"not found before blank",
       [](SceneryJob&, ToolPaths& p) {
         p.XPlanePath = "";
         p.DSFToolPath = "Not Found";
       },
       kNotChosen},
  });
}

TEST_F(ValidateJobTest, CoordinatesMustBeInOrder) {
  const auto set = [](std::string west, std::string east, std::string south, std::string north) {
    return [=](SceneryJob& j, ToolPaths&) {
      j.LonWest = west;
      j.LonEast = east;
      j.LatSouth = south;
      j.LatNorth = north;
    };
  };
  ExpectOutcomes({
      {"swapped longitudes", set("-88.4", "-88.6", "33.1", "33.9"), kLongitudes},
      {"swapped latitudes", set("-88.6", "-88.4", "33.9", "33.1"), kLatitudes},
      {"both swapped", set("-88.4", "-88.6", "33.9", "33.1"), kLongitudes},
      {"equal longitudes", set("-88.5", "-88.5", "33.1", "33.9"), std::nullopt},
      {"equal latitudes", set("-88.6", "-88.4", "33.9", "33.9"), std::nullopt},
      {"numbers, not texts", set("9", "10", "-10", "-9"), std::nullopt},
      {"rounded to nine decimals", set("1.0000000004", "1", "0", "1"), std::nullopt},
      // Text that does not parse counts as 0.
      {"unreadable west", set("abc", "-5", "33.1", "33.9"), kLongitudes},
      {"unreadable north", set("-88.6", "-88.4", "1", "33.9N"), kLatitudes},
      // Decimal commas read as 0 and 0, pass the order checks, and meet the comma check.
      {"decimal commas", set("88,6", "88,4", "33.1", "33.9"), kComma},
  });
}

TEST_F(ValidateJobTest, ImageCountsMustParseAboveZero) {
  const auto counts = [](std::string lon, std::string lat) {
    return [=](SceneryJob& j, ToolPaths&) {
      j.LonImages = lon;
      j.LatImages = lat;
    };
  };
  ExpectOutcomes({
      {"zero", counts("0", "3"), kCounts},
      {"negative", counts("4", "-1"), kCounts},
      {"unreadable", counts("four", "3"), kCounts},
      {"too small to survive rounding", counts("4", "0.0000000004"), kCounts},
      {"half an image", counts("0.5", "3"), std::nullopt},
      {"exponent", counts("1e2", "+2"), std::nullopt},
  });
}

TEST_F(ValidateJobTest, DecimalCommasAreRefusedInEveryNumberField) {
  const std::vector<std::pair<const char*, std::string SceneryJob::*>> numbers = {
      {"NearLOD", &SceneryJob::NearLOD},   {"FarLOD", &SceneryJob::FarLOD},
      {"LonWest", &SceneryJob::LonWest},   {"LonEast", &SceneryJob::LonEast},
      {"LatNorth", &SceneryJob::LatNorth}, {"LatSouth", &SceneryJob::LatSouth}};
  std::vector<Case> cases;
  for (const auto& [name, field] : numbers) {
    // A comma text reads as 0; with every coordinate at 0 the order checks still pass.
    cases.push_back({std::string("comma in ") + name,
                     [f = field](SceneryJob& j, ToolPaths&) {
                       j.LonWest = j.LonEast = j.LatSouth = j.LatNorth = "0";
                       j.*f = "0,0";
                     },
                     kComma});
  }
  cases.push_back(
      {"comma in a count", [](SceneryJob& j, ToolPaths&) { j.LonImages = "1,5"; }, kCounts});
  cases.push_back({"comma in a start number",
                   [](SceneryJob& j, ToolPaths&) { j.XImageStart = "1,5"; }, std::nullopt});
  ExpectOutcomes(cases);
}

TEST_F(ValidateJobTest, ToolPathsMustExist) {
  const auto v9 = [](SceneryJob& j) { j.Version = XPlaneVersion::V9; };
  ExpectOutcomes({
      {"no 7-Zip for 11", [this](SceneryJob&, ToolPaths& p) { p.SevenZipPath = Path("tools/7zr"); },
       kPaths},
      {"no 7-Zip for 9",
       [&, this](SceneryJob& j, ToolPaths& p) {
         v9(j);
         p.SevenZipPath = Path("tools/7zr");
       },
       std::nullopt},
      {"7-Zip is a folder", [this](SceneryJob&, ToolPaths& p) { p.SevenZipPath = Path("tools"); },
       kPaths},
      {"no DSFTool", [this](SceneryJob&, ToolPaths& p) { p.DSFToolPath = Path("DSFTool"); },
       kPaths},
      {"DSFTool is a folder",
       [this](SceneryJob&, ToolPaths& p) { p.DSFToolPath = Path("X-Plane 11"); }, kPaths},
      {"no X-Plane folder",
       [this](SceneryJob&, ToolPaths& p) { p.XPlanePath = Path("X-Plane 12"); }, kPaths},
      {"X-Plane is a file",
       [this](SceneryJob&, ToolPaths& p) { p.XPlanePath = Path("tools/DSFTool"); }, kPaths},
  });
}

TEST_F(ValidateJobTest, ThePassingJobForNineIsRefusedForElevenWithoutSevenZip) {
  SceneryJob job = job_;
  ToolPaths paths = paths_;
  paths.SevenZipPath = "";
  job.Version = XPlaneVersion::V9;
  EXPECT_EQ(ValidateJob(job, paths), std::nullopt);
  job.Version = XPlaneVersion::V11;
  EXPECT_EQ(ValidateJob(job, paths), kBlank);
}

TEST_F(ValidateJobTest, TheFirstProblemInCheckOrderWins) {
  ExpectOutcomes({
      {"empty scenery and missing DSFTool",
       [this](SceneryJob& j, ToolPaths& p) {
         j.Scenery = "";
         p.DSFToolPath = Path("none");
       },
       kEmpty},
      {"empty field and unchosen path",
       [](SceneryJob& j, ToolPaths& p) {
         j.FarLOD = "";
         p.XPlanePath = "Not Found";
       },
       kEmpty},
      {"blank path and swapped longitudes",
       [](SceneryJob& j, ToolPaths& p) {
         p.DSFToolPath = "";
         j.LonWest = "10";
         j.LonEast = "0";
       },
       kBlank},
      {"swapped latitudes and zero images",
       [](SceneryJob& j, ToolPaths&) {
         j.LatSouth = "40";
         j.LonImages = "0";
       },
       kLatitudes},
      {"zero images and a comma",
       [](SceneryJob& j, ToolPaths&) {
         j.LatImages = "0";
         j.NearLOD = "0,0";
       },
       kCounts},
      {"a comma and a missing X-Plane folder",
       [this](SceneryJob& j, ToolPaths& p) {
         j.FarLOD = "-1,0";
         p.XPlanePath = Path("none");
       },
       kComma},
  });
}

TEST_F(ValidateJobTest, ASceneryNameThatLeavesCustomSceneryIsRefusedLast) {
  const auto name = [](std::string scenery) {
    return [=](SceneryJob& j, ToolPaths&) { j.Scenery = scenery; };
  };
  ExpectOutcomes({
      {"slash", name("/KSTF"), kSceneryName},
      {"backslash", name("\\KSTF"), kSceneryName},
      {"network path", name("\\\\server\\share"), kSceneryName},
      {"drive and backslash", name("C:\\KSTF"), kSceneryName},
      {"drive only", name("c:KSTF"), kSceneryName},
      {"parent", name(".."), kSceneryName},
      {"parent first", name("../KSTF"), kSceneryName},
      {"parent inside", name("a\\..\\..\\KSTF"), kSceneryName},
      {"parent last", name("KSTF/.."), kSceneryName},
      {"nested with slash", name("Photo/KSTF"), std::nullopt},
      {"nested with backslash", name("Photo\\KSTF"), std::nullopt},
      {"dots in a name", name("..KSTF"), std::nullopt},
      {"dots inside a name", name("K..STF"), std::nullopt},
      {"three dots", name("Photo/.../KSTF"), std::nullopt},
      {"colon later", name("KSTF:2"), std::nullopt},
      // Any of the eight checks wins over the name.
      {"name and swapped longitudes",
       [](SceneryJob& j, ToolPaths&) {
         j.Scenery = "../KSTF";
         j.LonWest = "10";
         j.LonEast = "0";
       },
       kLongitudes},
      {"name and missing DSFTool",
       [this](SceneryJob& j, ToolPaths& p) {
         j.Scenery = "C:\\KSTF";
         p.DSFToolPath = Path("none");
       },
       kPaths},
  });
}

}  // namespace
}  // namespace veltrana
