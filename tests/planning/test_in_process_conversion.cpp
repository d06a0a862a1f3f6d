// The project's own converter run inside the program against the same converter started as an
// outside program: the new DSFs must decode to the same text and rasters, and the packed DSF made
// in-process must open in 7-Zip and in the converter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_app.h"
#include "support/test_support.h"
#include "synthetic_tile.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

constexpr const char* kInProcess =
    "The DSF converter is veltrana-dsftool: its conversions run inside this program";

using Decoded = testing::DecodedDsf;

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Runs `generate` on the job at `job` (relative to `root`) with its DSFTool line set to
// `converter`; returns the log.
std::string Generate(const fs::path& root, const std::string& job, const std::string& converter) {
  std::string text = ReadFile(root / job);
  const std::size_t at = text.find("DSFTool = ");
  const std::size_t end = text.find('\n', at);
  text.replace(at, end - at, "DSFTool = " + converter + (text[end - 1] == '\r' ? "\r" : ""));
  WriteFile(root / job, text);
  const testing::ScopedWorkingFolder cwd(root);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunCli({"--no-scenery-packs", "generate", job}, out, err), 0) << out.str() << err.str();
  return out.str();
}

// A tile with an elevation raster, overlay patches, objects, polygons and network segments, as
// X-Plane 11 ships it (7z-packed), under root/X-Plane 11; and a job of 2 × 2 images over part of it.
void MakeRichTile(const fs::path& root) {
  const fs::path work = root / "work";
  fs::create_directories(work);
  SyntheticTileOptions options;
  options.cellsPerSide = 24;
  options.extraLines = 300;
  options.rasterFile = (work / "src.txt.elevation.raw").string();
  options.rasterSize = 65;
  {
    std::ofstream raster(options.rasterFile, std::ios::binary);
    WriteSyntheticElevationRaster(raster, options);
    std::ofstream text(work / "src.txt", std::ios::binary);
    WriteSyntheticTile(text, options);
  }
  const fs::path xplane = root / "X-Plane 11";
  const fs::path tiles = xplane / "Global Scenery/X-Plane 11 Global Scenery/Earth nav data";
  testing::InstallPackedTile(VELTRANA_DSFTOOL, work, tiles / "+30-090");
  fs::create_directories(xplane / "Custom Scenery");
  std::string job = ReadFile(fs::path(VELTRANA_SOURCE_DIR) / "examples/demo/demo-job.txt");
  const auto set = [&](const std::string& key, const std::string& value) {
    const std::size_t at = job.find(key + " = ");
    job.replace(at, job.find('\n', at) - at, key + " = " + value);
  };
  set("Xplane", (root / "X-Plane 11").string());
  set("Scenery", "Rich");
  set("LonWest", "-88.7");
  set("LonEast", "-88.3");
  set("LatSouth", "33.2");
  set("LatNorth", "33.6");
  WriteFile(root / "rich-job.txt", job);
}

struct Case {
  const char* name;
  bool demo;
};

TEST(InProcessConversion, GivesTheDsfThatTheConverterStartedAsAProgramGives) {
  if (!testing::HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  for (const Case c : {Case{"demo tile", true}, Case{"rich tile", false}}) {
    Decoded results[2];
    for (const bool inProcess : {true, false}) {
      const testing::TempDir dir;
      const fs::path root = dir.path();
      std::string job;
      std::string package;
      if (c.demo) {
        testing::CopyDemo(root, VELTRANA_DSFTOOL);
        job = "examples/demo/demo-job.txt";
        package = "examples/demo/X-Plane 11/Custom Scenery/VeltranaDemo";
      } else {
        MakeRichTile(root);
        job = "rich-job.txt";
        package = "X-Plane 11/Custom Scenery/Rich";
      }
      // The same program under another name is an outside converter like any other.
      fs::create_directories(root / "other");
      fs::create_symlink(VELTRANA_DSFTOOL, root / "other/dsftool");
      const std::string log =
          Generate(root, job, inProcess ? VELTRANA_DSFTOOL : (root / "other/dsftool").string());
      EXPECT_EQ(CountOf(log, kInProcess), inProcess ? 1 : 0) << c.name << "\n" << log;
      const fs::path dsf = root / package / "Earth nav data/+30-090/+33-089.dsf";
      ASSERT_TRUE(fs::exists(dsf)) << c.name << "\n" << log;
      results[inProcess ? 0 : 1] = testing::DecodeDsfFile(dsf);
      if (!inProcess) continue;

      // The archive holds just the DSF's name; 7-Zip and the converter both open it.
      const fs::path listing = root / "listing.txt";
      ASSERT_EQ(std::system(("/usr/bin/7zz l -slt '" + dsf.string() + "' > '" +
                             listing.string() + "' 2>&1")
                                .c_str()),
                0)
          << ReadFile(listing);
      EXPECT_NE(ReadFile(listing).find("\nPath = +33-089.dsf\n"), std::string::npos)
          << ReadFile(listing);
      EXPECT_EQ(ReadFile(listing).find("WARNING"), std::string::npos) << ReadFile(listing);
      ASSERT_EQ(std::system(("/usr/bin/7zz t '" + dsf.string() + "' > /dev/null 2>&1").c_str()), 0);
      const fs::path text = root / "back.txt";
      ASSERT_EQ(std::system(("'" + std::string(VELTRANA_DSFTOOL) + "' --dsf2text '" + dsf.string() +
                             "' '" + text.string() + "' > /dev/null")
                                .c_str()),
                0);
      EXPECT_NE(ReadFile(text).find("BEGIN_PATCH"), std::string::npos);
    }
    EXPECT_TRUE(results[0].text == results[1].text) << c.name;
    EXPECT_EQ(results[0].rasters, results[1].rasters) << c.name;
    if (!c.demo) {
      // The rich tile's kinds all came through.
      for (const char* kind : {"OBJECT ", "BEGIN_POLYGON", "BEGIN_SEGMENT", "RASTER_DEF"}) {
        EXPECT_NE(results[0].text.find(kind), std::string::npos) << kind;
      }
    }
  }
}

}  // namespace
}  // namespace veltrana
