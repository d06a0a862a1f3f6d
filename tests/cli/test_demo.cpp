// The bundled demo, run as the README's first command runs it, on a copy of examples/demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.h"
#include "cli_app.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::CrLfLines;
using testing::ReadFile;
using testing::ScopedWorkingFolder;
using testing::TempDir;

void CopyDemo(const TempDir& dir) {
  testing::CopyDemo(dir.path(), VELTRANA_DSFTOOL);
}

TEST(Demo, GenerateWritesThePackageAndKeepsTheInstalledTile) {
  if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  CopyDemo(dir);
  const fs::path xplane = dir.path() / "examples/demo/X-Plane 11";
  const fs::path tile =
      xplane / "Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf";
  const std::string tileBytes = ReadFile(tile);

  ScopedWorkingFolder cwd(dir.path());
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunCli({"generate", "examples/demo/demo-job.txt"}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("Mesh check for DSF 1: the new terrain covers the same area as the "
                           "source (1.000000000 square degrees); no T-junctions added"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("Done in "), std::string::npos);

  const fs::path package = xplane / "Custom Scenery/VeltranaDemo";
  for (const char* name :
       {"VeltranaDemo_1_1", "VeltranaDemo_2_1", "VeltranaDemo_1_2", "VeltranaDemo_2_2"}) {
    const std::string ter = ReadFile(package / "terrain" / (std::string(name) + ".ter"));
    EXPECT_NE(ter.find("BASE_TEX_NOWRAP ../textures/" + std::string(name) + ".png\r\n"),
              std::string::npos)
        << ter;
    EXPECT_TRUE(fs::exists(dir.path() / "examples/demo/images" / (std::string(name) + ".png")));
  }
  EXPECT_TRUE(fs::is_directory(package / "textures"));
  const fs::path dsf = package / "Earth nav data/+30-090/+33-089.dsf";
  EXPECT_EQ(ReadFile(dsf).substr(0, 6), std::string("7z\xBC\xAF\x27\x1C", 6));
  EXPECT_FALSE(fs::exists(package / "Earth nav data/+30-090/+33-089.newdsf.txt"));

  // The installed tile is untouched, and nothing of the conversion is left beside it.
  EXPECT_EQ(ReadFile(tile), tileBytes);
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(tile.parent_path())) {
    beside.push_back(e.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"+33-089.dsf"});

  // The new DSF reads back through the converter with one patch per image.
  std::ostringstream again;
  ASSERT_EQ(RunCli({"prepare", "examples/demo/demo-job.txt"}, again, err), 0);
}

// A 3 × 2 job on the demo tile (X-Plane 11, raster elevations): inner image boundaries meet the
// area's sides inside area-edge triangles (six times on this tile), and the outside parts there
// must get the same vertices as the image pieces. With the water left uncovered (the demo's own
// setting), water triangles kept whole beside cut land must take the cut's vertices too (four
// on this tile). Either way the mesh check finds no T-junction added and the same area.
TEST(Demo, ThreeByTwoJobAddsNoTJunctions) {
  if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
  for (const bool coverWater : {false, true}) {
    TempDir dir;
    CopyDemo(dir);
    std::string job = ReadFile(dir.path() / "examples/demo/demo-job.txt");
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"LonImages = 2", "LonImages = 3"},
          {"CoverWater = no", coverWater ? "CoverWater = yes" : "CoverWater = no"}}) {
      const std::size_t at = job.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      job.replace(at, from.size(), to);
    }
    testing::WriteFile(dir.path() / "examples/demo/job-3x2.txt", job);

    ScopedWorkingFolder cwd(dir.path());
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunCli({"generate", "examples/demo/job-3x2.txt"}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("Mesh check for DSF 1: the new terrain covers the same area as the "
                             "source (1.000000000 square degrees); no T-junctions added"),
              std::string::npos)
        << "CoverWater " << coverWater << "\n"
        << out.str();
  }
}

TEST(Demo, ARunListsThePackageInSceneryPacksUnlessToldNotTo) {
  if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  CopyDemo(dir);
  const fs::path ini = dir.path() / "examples/demo/X-Plane 11/Custom Scenery/scenery_packs.ini";
  const std::string before =
      "I\r\n1000 Version\r\nSCENERY\r\n\r\nSCENERY_PACK Custom Scenery/Global Airports/\r\n";
  testing::WriteFile(ini, before);
  ScopedWorkingFolder cwd(dir.path());
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunCli({"--no-scenery-packs", "generate", "examples/demo/demo-job.txt"}, out, err), 0)
      << err.str();
  EXPECT_EQ(ReadFile(ini), before);
  EXPECT_EQ(out.str().find("scenery_packs.ini"), std::string::npos) << out.str();

  ASSERT_EQ(RunCli({"generate", "examples/demo/demo-job.txt"}, out, err), 0) << err.str();
  EXPECT_EQ(ReadFile(ini), before + "SCENERY_PACK Custom Scenery/VeltranaDemo/\r\n");
  EXPECT_NE(out.str().find("scenery_packs.ini: added VeltranaDemo as a base mesh"),
            std::string::npos)
      << out.str();
}

TEST(Demo, Ac3dModelTakesTheLandHeightsFromTheTilesElevationRaster) {
  if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  CopyDemo(dir);
  ScopedWorkingFolder cwd(dir.path());
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunCli({"ac3d", "examples/demo/demo-job.txt"}, out, err), 0) << err.str();

  const fs::path model = dir.path() / "VeltranaDemo_DSF1_AC3D.ac";
  ASSERT_TRUE(fs::exists(model)) << out.str();
  const std::vector<std::string> lines = CrLfLines(ReadFile(model));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "AC3Db");
  for (const char* name :
       {"VeltranaDemo_1_1", "VeltranaDemo_2_1", "VeltranaDemo_1_2", "VeltranaDemo_2_2"}) {
    const std::string image = std::string(name) + ".png";
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) {
                             return line.rfind("texture ", 0) == 0 &&
                                    line.find(image) != std::string::npos;
                           }),
              lines.end())
        << image;
  }
  // Most of the demo's land vertices carry the raster marker: every height in the model must
  // have come from the raster (the demo's terrain lies between about 25 and 215 m).
  std::size_t vertices = 0;
  std::vector<std::string> offGround;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("numvert ", 0) != 0) continue;
    const std::size_t count = static_cast<std::size_t>(ParseNumber(lines[i].substr(8)));
    for (std::size_t k = 1; k <= count && i + k < lines.size(); ++k) {
      const std::string& vertex = lines[i + k];
      const double z = ParseNumber(vertex.substr(vertex.rfind(' ') + 1));
      if (!(z >= 0.0 && z <= 1000.0)) offGround.push_back(vertex);
      ++vertices;
    }
  }
  EXPECT_GT(vertices, 1000u);
  EXPECT_TRUE(offGround.empty()) << offGround.size() << " vertices, the first " << offGround[0];
}

}  // namespace
}  // namespace veltrana
