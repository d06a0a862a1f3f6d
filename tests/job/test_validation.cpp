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
const std::string kSceneryNested =
    "Your scenery name must be one folder name, without \"/\" or \"\\\" (X-Plane loads only the "
    "packages directly inside Custom Scenery).  Please correct it and try again.";
const std::string kSceneryCharacters =
    "Your scenery name must be UTF-8 text without control characters (no tab, no line break).  "
    "Please correct it and try again.";
const std::string kZeroArea =
    "Your scenery area has no width or no height.  Please correct the coordinates and try again.";

// A runnable job for X-Plane 11 whose tool paths exist in a temporary folder.
class ValidateJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(dir_.path() / "tools" / "DSFTool", "");
    testing::WriteFile(dir_.path() / "tools" / "7za", "");
    std::filesystem::create_directories(dir_.path() / "X-Plane 11" / "Custom Scenery");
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
      const std::optional<ValidationProblem> problem = ValidateJob(job, paths);
      EXPECT_EQ(problem ? std::optional<std::string>(problem->message) : std::nullopt, c.message)
          << c.name;
    }
  }

  testing::TempDir dir_;
  SceneryJob job_;
  ToolPaths paths_;
};

TEST_F(ValidateJobTest, ARunnableJobPassesSilently) {
  EXPECT_EQ(ValidateJob(job_, paths_), std::nullopt);
  SceneryJob southWestern = job_;
  southWestern.CoordsType = CoordinatesBasis::SouthWesternImage;
  southWestern.ImageryLatitude = LatitudeSpacing::Mercator;
  EXPECT_EQ(ValidateJob(southWestern, paths_), std::nullopt);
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
  // A text of spaces is not empty: it passes the first check and meets later ones.
  cases.push_back(
      {"spaces as scenery", [](SceneryJob& j, ToolPaths&) { j.Scenery = "  "; }, kSceneryName});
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
      // Equal ones pass the order checks; the area check after them refuses them.
      {"equal longitudes", set("-88.5", "-88.5", "33.1", "33.9"), kZeroArea},
      {"equal latitudes", set("-88.6", "-88.4", "33.9", "33.9"), kZeroArea},
      {"numbers, not texts", set("9", "10", "-10", "-9"), std::nullopt},
      {"rounded to nine decimals", set("1.0000000004", "1", "0", "1"), kZeroArea},
      {"order before rounding", set("1.0000000006", "1", "0", "1"), kLongitudes},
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
  EXPECT_EQ(ValidateJob(job, paths),
            (ValidationProblem{kBlank,
                               {"  The 7-Zip program path (7zip in [Paths]) is empty: X-Plane 10 "
                                "to 12 tiles are 7-Zip-packed"}}));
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

TEST_F(ValidateJobTest, ASceneryNameThatIsNotOneFolderOfCustomSceneryIsRefusedLast) {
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
      {"nested with slash", name("Photo/KSTF"), kSceneryNested},
      {"nested with backslash", name("Photo\\KSTF"), kSceneryNested},
      {"dots in a name", name("..KSTF"), std::nullopt},
      {"dots inside a name", name("K..STF"), std::nullopt},
      {"three dots", name("Photo/.../KSTF"), kSceneryNested},
      {"slash last in a nested name", name("KSTF/x/"), kSceneryName},
      {"colon later", name("KSTF:2"), std::nullopt},
      // Custom Scenery itself, or a name without a folder of its own.
      {"dot", name("."), kSceneryName},
      {"dot first", name("./KSTF"), kSceneryName},
      {"dot inside", name("Photo\\.\\KSTF"), kSceneryName},
      {"dot last", name("KSTF/."), kSceneryName},
      {"trailing slash", name("KSTF/"), kSceneryName},
      {"trailing backslash", name("KSTF\\"), kSceneryName},
      {"doubled slash", name("Photo//KSTF"), kSceneryName},
      {"mixed doubled separators", name("Photo/\\KSTF"), kSceneryName},
      {"separators only", name("/\\/"), kSceneryName},
      {"spaces only", name("   "), kSceneryName},
      {"a part of spaces", name("Photo/  /KSTF"), kSceneryName},
      {"dot in front of a name", name(".KSTF"), std::nullopt},
      {"dot after a name", name("KSTF."), std::nullopt},
      {"spaces inside a name", name("My Photo Scenery"), std::nullopt},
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

// The name becomes a folder, a line of scenery_packs.ini and text of the preview's XML: control
// characters and bytes that are not UTF-8 have no place in any of them.
TEST_F(ValidateJobTest, ASceneryNameWithControlCharactersOrBytesThatAreNotUtf8IsRefused) {
  const auto name = [](std::string scenery) {
    return [=](SceneryJob& j, ToolPaths&) { j.Scenery = scenery; };
  };
  ExpectOutcomes({
      {"a control character", name("KS\x01TF"), kSceneryCharacters},
      {"a tab", name("KS\tTF"), kSceneryCharacters},
      {"a line feed", name("KS\nTF"), kSceneryCharacters},
      {"a carriage return last", name("KSTF\r"), kSceneryCharacters},
      {"escape", name("\x1B[31mKSTF"), kSceneryCharacters},
      {"delete", name("KSTF\x7F"), kSceneryCharacters},
      {"a C1 control character", name("KS\xC2\x85TF"), kSceneryCharacters},
      {"a byte of Latin-1", name("Z\xFCrich"), kSceneryCharacters},
      {"a cut sequence", name("KSTF\xE6\x9D"), kSceneryCharacters},
      {"an overlong slash", name("KS\xC0\xAFTF"), kSceneryCharacters},
      {"a surrogate", name("KS\xED\xA0\x80TF"), kSceneryCharacters},
      {"past U+10FFFF", name("KS\xF4\x90\x80\x80TF"), kSceneryCharacters},
      {"a lone continuation byte", name("KS\x80TF"), kSceneryCharacters},
      {"UTF-8 letters", name("Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC"), std::nullopt},
      {"a character past the BMP", name("KSTF \xF0\x9F\x9B\xA9"), std::nullopt},
      {"a control character before a slash", name("\x01/KSTF"), kSceneryCharacters},
      {"a bad name and swapped longitudes",
       [](SceneryJob& j, ToolPaths&) {
         j.Scenery = "KS\x01TF";
         j.LonWest = "10";
         j.LonEast = "0";
       },
       kLongitudes},
  });
}

// The companion packages hold what every job adds; run as a job's package, a run would replace
// it. Folder names compare without regard to letter case, and Windows drops trailing spaces and
// dots.
TEST_F(ValidateJobTest, TheSharedPackagesNamesAreRefused) {
  const auto name = [](std::string scenery) {
    return [=](SceneryJob& j, ToolPaths&) { j.Scenery = scenery; };
  };
  const std::string shared(kSceneryNameSharedMessage);
  ExpectOutcomes({
      {"exclusions", name("0VLTexcludes0"), shared},
      {"overlays", name("0VLToverlays0"), shared},
      {"lower case", name("0vltexcludes0"), shared},
      {"upper case", name("0VLTOVERLAYS0"), shared},
      {"trailing dot and space", name("0VLTexcludes0. "), shared},
      {"longer name", name("0VLTexcludes01"), std::nullopt},
      {"shorter name", name("0VLTexcludes"), std::nullopt},
      {"nested under it", name("0VLTexcludes0/KSTF"), kSceneryNested},
  });
}

// A folder that exists but is not where X-Plane is installed would only fail later, half-way,
// as if the program were at fault; it is refused last, naming the folder and what was expected.
TEST_F(ValidateJobTest, AnXPlaneFolderWithoutCustomSceneryIsRefusedLast) {
  std::filesystem::create_directories(dir_.path() / "Empty");
  const std::string custom = Path("X-Plane 11/Custom Scenery");
  const auto itself = [](const std::string& path) {
    return "Your X-Plane folder \"" + path +
           "\" is a Custom Scenery folder itself.  Please choose the folder above it, where "
           "X-Plane is installed, and try again.";
  };
  const std::string none =
      "Your X-Plane folder \"" + Path("Empty") +
      "\" holds no Custom Scenery folder.  Please choose the folder where "
      "X-Plane is installed (the one that holds Custom Scenery) and try again.";
  const auto xplane = [](std::string path) {
    return [=](SceneryJob&, ToolPaths& p) { p.XPlanePath = path; };
  };
  for (const PlacementMethod method : {PlacementMethod::NewMesh, PlacementMethod::DrapedPoly}) {
    SCOPED_TRACE(static_cast<int>(method));
    const auto withMethod = [method](std::function<void(SceneryJob&, ToolPaths&)> change) {
      return [=](SceneryJob& j, ToolPaths& p) {
        j.Method = method;
        change(j, p);
      };
    };
    ExpectOutcomes({
        {"Custom Scenery itself", withMethod(xplane(custom)), itself(custom)},
        {"with a slash after it", withMethod(xplane(custom + "/")), itself(custom + "/")},
        {"no Custom Scenery in it", withMethod(xplane(Path("Empty"))), none},
        {"the X-Plane folder", withMethod(xplane(Path("X-Plane 11"))), std::nullopt},
        {"a bad name wins", withMethod([&](SceneryJob& j, ToolPaths& p) {
           j.Scenery = "../KSTF";
           p.XPlanePath = custom;
         }),
         kSceneryName},
    });
  }
}

TEST_F(ValidateJobTest, AWrongPathIsNamedAfterThePathsMessage) {
  struct PathCase {
    std::string name;
    std::function<void(SceneryJob&, ToolPaths&)> change;
    std::vector<std::string> details;
  };
  const std::string tools = Path("tools");
  const std::string xplane = Path("X-Plane 11");
  const std::string dsftool = Path("tools/DSFTool");
  const std::vector<PathCase> cases = {
      {"no 7-Zip",
       [this](SceneryJob&, ToolPaths& p) { p.SevenZipPath = Path("tools/7zr"); },
       {"  The 7-Zip program \"" + Path("tools/7zr") + "\" does not exist."}},
      {"7-Zip is a folder",
       [&](SceneryJob&, ToolPaths& p) { p.SevenZipPath = tools; },
       {"  The 7-Zip program \"" + tools + "\" is a folder, not a program."}},
      {"no DSFTool",
       [](SceneryJob&, ToolPaths& p) { p.DSFToolPath = "/no/such/DSFTool"; },
       {"  The DSF converter \"/no/such/DSFTool\" does not exist."}},
      {"DSFTool is a folder",
       [&](SceneryJob&, ToolPaths& p) { p.DSFToolPath = xplane; },
       {"  The DSF converter \"" + xplane + "\" is a folder, not a program."}},
      {"no X-Plane folder",
       [](SceneryJob&, ToolPaths& p) { p.XPlanePath = "/x"; },
       {"  The X-Plane folder \"/x\" does not exist."}},
      {"X-Plane is a file",
       [&](SceneryJob&, ToolPaths& p) { p.XPlanePath = dsftool; },
       {"  The X-Plane folder \"" + dsftool + "\" is a file, not a folder."}},
      {"all three wrong, in check order",
       [&](SceneryJob&, ToolPaths& p) {
         p.XPlanePath = "/x";
         p.DSFToolPath = "/y";
         p.SevenZipPath = "/z";
       },
       {"  The 7-Zip program \"/z\" does not exist.", "  The DSF converter \"/y\" does not exist.",
        "  The X-Plane folder \"/x\" does not exist."}},
      // Version 9 does not use 7-Zip, so a wrong 7-Zip path is not named.
      {"9 with a wrong 7-Zip and X-Plane",
       [](SceneryJob& j, ToolPaths& p) {
         j.Version = XPlaneVersion::V9;
         p.XPlanePath = "/x";
         p.SevenZipPath = "/z";
       },
       {"  The X-Plane folder \"/x\" does not exist."}},
  };
  for (const PathCase& c : cases) {
    SceneryJob job = job_;
    ToolPaths paths = paths_;
    c.change(job, paths);
    EXPECT_EQ(ValidateJob(job, paths), (ValidationProblem{kPaths, c.details})) << c.name;
  }
}

TEST_F(ValidateJobTest, TheFixedMessagesAreFollowedByTheFieldTheyMean) {
  SceneryJob job = job_;
  job.LonWest = "10";
  job.LonEast = "0";
  EXPECT_EQ(
      ValidateJob(job, paths_),
      (ValidationProblem{kLongitudes, {"  LonWest = 10 lies east of LonEast = 0: swap them"}}));
}

TEST_F(ValidateJobTest, NumberFieldsMustBeWhollyNumbers) {
  // Coordinates around 0, so that a text read as 0 stays in order and reaches the number check.
  const auto around0 = [](SceneryJob& j) {
    j.LonWest = "-0.5";
    j.LonEast = "0.5";
    j.LatSouth = "-0.5";
    j.LatNorth = "0.5";
  };
  const auto set = [=](std::string SceneryJob::*field, std::string text) {
    return [=](SceneryJob& j, ToolPaths&) {
      around0(j);
      j.*field = text;
    };
  };
  const auto message = [](std::string field, std::string text) {
    return "The \"" + field + "\" field is not a number (\"" + text + "\").  Please correct it " +
           "and try again.";
  };
  ExpectOutcomes({
      {"trailing garbage in the east", [](SceneryJob& j, ToolPaths&) { j.LonEast = "-88.42398x5"; },
       message("LonEast", "-88.42398x5")},
      {"west", set(&SceneryJob::LonWest, "-0.5W"), message("LonWest", "-0.5W")},
      {"east", set(&SceneryJob::LonEast, "0.5.1"), message("LonEast", "0.5.1")},
      {"south", set(&SceneryJob::LatSouth, "-0.5 "), message("LatSouth", "-0.5 ")},
      {"north", set(&SceneryJob::LatNorth, "abc"), message("LatNorth", "abc")},
      {"near distance", set(&SceneryJob::NearLOD, "500m"), message("NearLOD", "500m")},
      {"far distance", set(&SceneryJob::FarLOD, "-1e"), message("FarLOD", "-1e")},
      {"far distance of spaces", set(&SceneryJob::FarLOD, " "), message("FarLOD", " ")},
      {"first in field order",
       [=](SceneryJob& j, ToolPaths&) {
         around0(j);
         j.FarLOD = "x";
         j.LatNorth = "y";
       },
       message("LatNorth", "y")},
      // Counts that are not numbers read as 0 and meet the count check first.
      {"count", set(&SceneryJob::LonImages, "4x"), kCounts},
      // Leading spaces, a sign, an exponent and a bare fraction are numbers.
      {"number forms",
       [](SceneryJob& j, ToolPaths&) {
         j.LonWest = "  -88.6";
         j.LonEast = "-8.84e1";
         j.NearLOD = "+.5";
         j.FarLOD = "5.";
       },
       std::nullopt},
      // A start number that is not an integer is left to the preparation.
      {"start number",
       [](SceneryJob& j, ToolPaths&) {
         j.XImageStart = "1.5";
         j.YImageStart = "abc";
       },
       std::nullopt},
  });
}

TEST_F(ValidateJobTest, AnAreaWithoutWidthOrHeightIsRefused) {
  const auto area = [](CoordinatesBasis basis, LatitudeSpacing spacing, std::string west,
                       std::string east, std::string south, std::string north) {
    return [=](SceneryJob& j, ToolPaths&) {
      j.CoordsType = basis;
      j.ImageryLatitude = spacing;
      j.LonWest = west;
      j.LonEast = east;
      j.LatSouth = south;
      j.LatNorth = north;
    };
  };
  using enum CoordinatesBasis;
  using enum LatitudeSpacing;
  ExpectOutcomes({
      {"entire area, no width", area(EntireArea, Linear, "-88.5", "-88.5", "33.1", "33.9"),
       kZeroArea},
      {"entire area, no height", area(EntireArea, Mercator, "-88.6", "-88.4", "33.9", "33.9"),
       kZeroArea},
      {"south-western image, no width",
       area(SouthWesternImage, Linear, "-88.5", "-88.50", "33.1", "33.2"), kZeroArea},
      {"south-western image, no height",
       area(SouthWesternImage, Mercator, "-88.6", "-88.5", "+33.1", "33.1"), kZeroArea},
      {"a point", area(EntireArea, Linear, "0", "-0", "0", "0.0"), kZeroArea},
      {"one billionth wide", area(EntireArea, Linear, "1", "1.000000001", "0", "1"), std::nullopt},
  });
}

TEST_F(ValidateJobTest, ImageGridsPastTheirLimitsAreRefused) {
  const auto grid = [](std::string lon, std::string lat, std::string x = "1", std::string y = "1") {
    return [=](SceneryJob& j, ToolPaths&) {
      j.LonImages = lon;
      j.LatImages = lat;
      j.XImageStart = x;
      j.YImageStart = y;
    };
  };
  const auto tooMany = [](std::string lon, std::string lat) {
    return "Your image grid of " + lon + " by " + lat +
           " images has more than 1000000 images.  Please correct the \"number of images\" "
           "fields and try again.";
  };
  const std::string columnsPast =
      "The column numbers run past 2147483647 (\"XImageStart\" 2147483647 with \"LonImages\" 2)."
      "  Please correct them and try again.";
  const std::string rowsPast =
      "The row numbers run past 2147483647 (\"YImageStart\" 2147483646 with \"LatImages\" 3).  "
      "Please correct them and try again.";
  const std::string columnsBelow =
      "The column numbers start below -2147483648 (\"XImageStart\" -2147483649).  Please "
      "correct it and try again.";
  const std::string rowsBelow =
      "The row numbers start below -2147483648 (\"YImageStart\" -99999999999999999999).  "
      "Please correct it and try again.";
  ExpectOutcomes({
      {"a million images", grid("1000", "1000"), std::nullopt},
      {"one row too many", grid("1000", "1001"), tooMany("1000", "1001")},
      {"one column too many", grid("1000001", "1"), tooMany("1000001", "1")},
      {"past 32 bits", grid("3000000000", "2"), tooMany("3000000000", "2")},
      {"product past 64 bits", grid("4294967296", "4294967296"),
       tooMany("4294967296", "4294967296")},
      {"twenty digits", grid("1", "99999999999999999999"), tooMany("1", "99999999999999999999")},
      {"signed and spaced", grid("  +2000", "+501"), tooMany("+2000", "+501")},
      {"last column at the limit", grid("1", "1", "2147483647"), std::nullopt},
      {"last column past the limit", grid("2", "1", "2147483647"), columnsPast},
      {"last row at the limit", grid("1", "2", "1", "2147483646"), std::nullopt},
      {"last row past the limit", grid("1", "3", "1", "2147483646"), rowsPast},
      {"first column at the limit", grid("1", "1", "-2147483648"), std::nullopt},
      {"first column below the limit", grid("1", "1", "-2147483649"), columnsBelow},
      {"first row far below the limit", grid("1", "1", "1", "-99999999999999999999"), rowsBelow},
      // Counts that are not whole numbers are left to the preparation; the start alone fits.
      {"count not whole", grid("2.5", "1", "2147483647"), std::nullopt},
      {"start not an integer", grid("2", "1", "2147483647.0"), std::nullopt},
      {"start with a trailing space", grid("2", "1", "2147483647 "), std::nullopt},
  });
}

TEST_F(ValidateJobTest, TheNumberChecksComeAfterTheNameInTheirOwnOrder) {
  ExpectOutcomes({
      {"name and a field that is not a number",
       [](SceneryJob& j, ToolPaths&) {
         j.Scenery = ".";
         j.LonEast = "-88.4x";
       },
       kSceneryName},
      {"a field that is not a number and no width",
       [](SceneryJob& j, ToolPaths&) {
         j.LonWest = "0";
         j.LonEast = "0x";
       },
       "The \"LonEast\" field is not a number (\"0x\").  Please correct it and try again."},
      {"no height and too many images",
       [](SceneryJob& j, ToolPaths&) {
         j.LatNorth = j.LatSouth;
         j.LonImages = "2000000";
       },
       kZeroArea},
      {"too many images and a start past the limit",
       [](SceneryJob& j, ToolPaths&) {
         j.LonImages = "2000000";
         j.XImageStart = "2147483647";
       },
       "Your image grid of 2000000 by 3 images has more than 1000000 images.  Please correct the "
       "\"number of images\" fields and try again."},
      {"columns before rows",
       [](SceneryJob& j, ToolPaths&) {
         j.XImageStart = "-3000000000";
         j.YImageStart = "-3000000000";
       },
       "The column numbers start below -2147483648 (\"XImageStart\" -3000000000).  Please "
       "correct it and try again."},
  });
}

}  // namespace
}  // namespace veltrana
