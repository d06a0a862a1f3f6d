// The project's own converter run inside the program against the same converter started as an
// outside program: the new DSFs must decode to the same text and rasters, and the packed DSF made
// in-process must open in 7-Zip and in the converter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cli_app.h"
#include "dsflib/seven_zip.h"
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

// The demo's installed tile, from the folder the demo is copied into.
constexpr const char* kDemoTile =
    "examples/demo/X-Plane 11/Global Scenery/X-Plane 11 Global Scenery/Earth nav "
    "data/+30-090/+33-089.dsf";

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
  }
  return files;
}

// Runs `generate` on the job at `job` (relative to `root`) with its DSFTool line set to
// `converter`; returns the log.
std::string Generate(const fs::path& root, const std::string& job, const std::string& converter,
                     bool debug = false) {
  std::string text = ReadFile(root / job);
  const std::size_t at = text.find("DSFTool = ");
  const std::size_t end = text.find('\n', at);
  text.replace(at, end - at, "DSFTool = " + converter + (text[end - 1] == '\r' ? "\r" : ""));
  WriteFile(root / job, text);
  const testing::ScopedWorkingFolder cwd(root);
  std::ostringstream out;
  std::ostringstream err;
  std::vector<std::string> args = {"--no-scenery-packs", "generate", job};
  if (debug) args.insert(args.begin(), "--dbg");
  EXPECT_EQ(RunCli(args, out, err), 0) << out.str() << err.str();
  return out.str();
}

// A tile with an elevation raster, overlay patches, objects, polygons and network segments, as
// X-Plane 11 ships it (7z-packed), under root/X-Plane 11; and a job of 2 × 2 images over part of
// it.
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
    std::string unpacked[2];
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
      const fs::path installed = root / fs::path(job).parent_path() / "X-Plane 11/Global Scenery";
      const auto before = Snapshot(installed);
      const std::string log =
          Generate(root, job, inProcess ? VELTRANA_DSFTOOL : (root / "other/dsftool").string());
      EXPECT_EQ(CountOf(log, kInProcess), inProcess ? 1 : 0) << c.name << "\n" << log;
      // The source is converted inside too, and the installed scenery is left as it was.
      if (inProcess) {
        EXPECT_LT(log.find(kInProcess), log.find("Reading DSF 1")) << log;
      }
      EXPECT_TRUE(Snapshot(installed) == before) << c.name;
      const fs::path dsf = root / package / "Earth nav data/+30-090/+33-089.dsf";
      ASSERT_TRUE(fs::exists(dsf)) << c.name << "\n" << log;
      results[inProcess ? 0 : 1] = testing::DecodeDsfFile(dsf);
      // Built straight from the records, the DSF is byte for byte the one the converter makes
      // of the new text.
      unpacked[inProcess ? 0 : 1] = dsflib::UnpackFirstFile(ReadFile(dsf));
      if (!inProcess) continue;

      // The archive holds just the DSF's name; 7-Zip and the converter both open it.
      const fs::path listing = root / "listing.txt";
      ASSERT_EQ(std::system(
                    ("/usr/bin/7zz l -slt '" + dsf.string() + "' > '" + listing.string() + "' 2>&1")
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
    EXPECT_TRUE(unpacked[0] == unpacked[1]) << c.name;
    EXPECT_EQ(results[0].rasters, results[1].rasters) << c.name;
    if (!c.demo) {
      // The rich tile's kinds all came through.
      for (const char* kind : {"OBJECT ", "BEGIN_POLYGON", "BEGIN_SEGMENT", "RASTER_DEF"}) {
        EXPECT_NE(results[0].text.find(kind), std::string::npos) << kind;
      }
    }
  }
}

// In debug mode the source text made inside is kept in the working folder, is the text the
// converter started as a program writes (but for the "# file:" line naming its input), and is
// reused by the next run.
TEST(InProcessConversion, KeepsTheSourceTextInDebugModeForTheNextRun) {
  if (!testing::HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  const testing::TempDir dir;
  const fs::path root = dir.path();
  testing::CopyDemo(root, VELTRANA_DSFTOOL);
  const std::string job = "examples/demo/demo-job.txt";
  const std::string first = Generate(root, job, VELTRANA_DSFTOOL, true);
  const fs::path kept = root / "+33-089.dsf.txt";
  ASSERT_TRUE(fs::exists(kept)) << first;
  EXPECT_TRUE(fs::exists(root / "+33-089.dsf.txt.elevation.raw"));

  const fs::path tile = root / kDemoTile;
  fs::create_directories(root / "started");
  const fs::path started = root / "started/+33-089.dsf.txt";
  // Run from the text's folder, so that its RASTER_DATA line names the side file alone.
  ASSERT_EQ(
      std::system(("cd '" + (root / "started").string() + "' && '" + std::string(VELTRANA_DSFTOOL) +
                   "' --dsf2text '" + tile.string() + "' +33-089.dsf.txt > /dev/null")
                      .c_str()),
      0);
  const auto withoutFileLine = [](std::string text) {
    const std::size_t at = text.find("# file: ");
    return text.erase(at, text.find('\n', at) - at);
  };
  EXPECT_TRUE(withoutFileLine(ReadFile(kept)) == withoutFileLine(ReadFile(started)));
  EXPECT_EQ(ReadFile(root / "+33-089.dsf.txt.elevation.raw"),
            ReadFile(root / "started/+33-089.dsf.txt.elevation.raw"));

  const std::string second = Generate(root, job, VELTRANA_DSFTOOL, true);
  EXPECT_NE(second.find("Reusing the source text +33-089.dsf.txt of DSF 1"), std::string::npos)
      << second;
}

// A broken installed DSF fails its tile with the converter's reason, as a started converter's
// failure does; the run does not pass for a success and the file is left as it was.
TEST(InProcessConversion, ABrokenSourceDsfFailsItsTile) {
  const testing::TempDir dir;
  const fs::path root = dir.path();
  testing::CopyDemo(root, VELTRANA_DSFTOOL);
  const testing::ScopedWorkingFolder cwd(root);
  const std::string broken = std::string("XPLNEDSF") + std::string(40, '\x7f');
  WriteFile(kDemoTile, broken);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_NE(RunCli({"--no-scenery-packs", "generate", "examples/demo/demo-job.txt"}, out, err), 0);
  EXPECT_NE(out.str().find("its source DSF \"" + std::string(kDemoTile) +
                           "\" could not be converted to text: unsupported DSF version"),
            std::string::npos)
      << out.str() << err.str();
  EXPECT_EQ(ReadFile(kDemoTile), broken);
}

}  // namespace
}  // namespace veltrana
