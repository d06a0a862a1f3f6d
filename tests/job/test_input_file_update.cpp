#include <gtest/gtest.h>

#include <string>

#include "job/ini_text.h"
#include "job/input_file.h"
#include "job/input_file_update.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// The job a text reads as, as the image import starts from it.
SceneryJob Read(const std::string& text) {
  SceneryJob job;
  ToolPaths paths;
  ApplyInputText(IniText(text), job, paths);
  return job;
}

// What the import fills: the area of the entire grid and the image counts.
SceneryJob Filled(SceneryJob job) {
  job.CoordsType = CoordinatesBasis::EntireArea;
  job.LonWest = "-87.540000000";
  job.LonEast = "-87.430000000";
  job.LatSouth = "33.520000000";
  job.LatNorth = "33.610000000";
  job.LonImages = "3";
  job.LatImages = "2";
  return job;
}

std::string Updated(const std::string& text) {
  return UpdatedInputText(text, Read(text), Filled(Read(text)), ToolPaths{});
}

struct UpdateCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(UpdatedInputText, ChangesOnlyTheFilledValuesAndKeepsEverythingElse) {
  const std::vector<UpdateCase> cases = {
      {"LF line ends, comments, order and unrelated odd values kept",
       "; my photo job\n"
       "[Names]\n"
       "Scenery = Photo   \n"
       "\n"
       "[InitCoords]\n"
       "; filled by the import\n"
       "LonWest=\n"
       "  lonEast   =   \n"
       "LatSouth = \"\"\n"
       "[Images]\n"
       "LatImages = \n"
       "LonImages = 0\n"
       "[Other]\n"
       "Version = eleven\n"
       "CoverWater = Yes please\n",
       "; my photo job\n"
       "[Names]\n"
       "Scenery = Photo   \n"
       "\n"
       "[InitCoords]\n"
       "; filled by the import\n"
       "LonWest= -87.540000000\n"
       "  lonEast   =   -87.430000000\n"
       "LatSouth = \"33.520000000\"\n"
       "CoordsType = EA\n"
       "LatNorth = 33.610000000\n"
       "[Images]\n"
       "LatImages = 2\n"
       "LonImages = 3\n"
       "[Other]\n"
       "Version = eleven\n"
       "CoverWater = Yes please\n"},
      {"CR LF line ends, a missing section at the end, no last line end",
       "[Names]\r\nScenery = Photo\r\n[Images]\r\nLonImages = 3\r\nLatImages = 2",
       "[Names]\r\nScenery = Photo\r\n[Images]\r\nLonImages = 3\r\nLatImages = 2\r\n\r\n"
       "[InitCoords]\r\nCoordsType = EA\r\nLonWest = -87.540000000\r\n"
       "LonEast = -87.430000000\r\nLatSouth = 33.520000000\r\nLatNorth = 33.610000000"},
      {"the first of two keys is the one read, and the one changed",
       "[InitCoords]\nCoordsType = EA\nLonWest = 1\nLonWest = 2\nLonEast = -87.430000000\n"
       "LatSouth = 33.520000000\nLatNorth = 33.610000000\n[Images]\nLonImages = 3\n"
       "LatImages = 2\n",
       "[InitCoords]\nCoordsType = EA\nLonWest = -87.540000000\nLonWest = 2\n"
       "LonEast = -87.430000000\nLatSouth = 33.520000000\nLatNorth = 33.610000000\n[Images]\n"
       "LonImages = 3\nLatImages = 2\n"},
  };
  for (const UpdateCase& c : cases) EXPECT_EQ(Updated(c.text), c.expected) << c.name;
}

TEST(UpdatedInputText, AJobThatAlreadyHoldsTheValuesIsLeftByteForByte) {
  SceneryJob job = Filled(SceneryJob{});
  job.Scenery = "Photo";
  ToolPaths paths{"/x", "", ""};
  std::string text;
  for (const std::string& line : InputFileLines(job, paths)) text += line + "\n";
  text.insert(0, "; keep me\n");
  EXPECT_EQ(UpdatedInputText(text, Read(text), job, paths), text);
}

TEST(UpdateInputFile, KeepsThePreviousFileBesideIt) {
  const testing::TempDir dir;
  const std::string path = (dir.path() / "job.txt").string();
  const std::string text = "; mine\n[Images]\nLonImages = 1\n";
  testing::WriteFile(path, text);
  SceneryJob after = Read(text);
  after.LonImages = "4";
  UpdateInputFile(path, Read(text), after, ToolPaths{});
  EXPECT_EQ(testing::ReadFile(path), "; mine\n[Images]\nLonImages = 4\n");
  EXPECT_EQ(testing::ReadFile(path + ".bak"), text);
}

}  // namespace
}  // namespace veltrana
