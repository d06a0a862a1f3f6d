// A version-12 job end to end: a tile laid out and packed as X-Plane 12 ships it, carrying the
// properties and raster layers that version-12 tiles add, converted and packed by the project's
// own converter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_app.h"
#include "dsflib/seven_zip.h"
#include "job/input_file.h"
#include "support/test_support.h"
#include "synthetic_tile.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::DecodedDsf;
using testing::ReadFile;
using testing::WriteFile;

std::string Bytes(std::size_t count, int seed) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 251);
  return bytes;
}

// The lines in `text` that start with `prefix`.
std::string LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  std::string result;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) result += line + "\n";
  }
  return result;
}

// The synthetic tile's text with what version-12 tiles add: more properties, and bathymetry and
// soundscape raster layers beside the elevation.
std::string Version12TileText(const fs::path& folder) {
  SyntheticTileOptions options;
  options.cellsPerSide = 12;
  options.rasterFile = (folder / "src.txt.elevation.raw").string();
  options.rasterSize = 65;
  std::ostringstream text;
  WriteSyntheticTile(text, options);
  std::ofstream raster(options.rasterFile, std::ios::binary);
  WriteSyntheticElevationRaster(raster, options);
  WriteFile(folder / "src.txt.bathymetry.raw", Bytes(33 * 33 * 2, 1));
  WriteFile(folder / "src.txt.soundscape.raw", Bytes(16 * 16, 2));

  std::string s = text.str();
  const std::string south = "PROPERTY sim/south 33\n";
  s.insert(s.find(south) + south.size(),
           "PROPERTY sim/internal_version 1200\nPROPERTY sim/require_agpoint 1/0\n");
  const std::size_t data = s.find("RASTER_DATA");
  const std::size_t afterData = s.find('\n', data) + 1;
  s.insert(afterData,
           "RASTER_DEF bathymetry\n"
           "RASTER_DATA version=1 bpp=2 flags=1 width=33 height=33 scale=1.000000 "
           "offset=0.000000 " +
               (folder / "src.txt.bathymetry.raw").string() +
               "\n"
               "RASTER_DEF soundscape\n"
               "RASTER_DATA version=1 bpp=1 flags=2 width=16 height=16 scale=1.000000 "
               "offset=0.000000 " +
               (folder / "src.txt.soundscape.raw").string() + "\n");
  return s;
}

TEST(GenerateXPlane12, CopiesTheVersion12LayersThroughAndListsThePackage) {
  if (!testing::HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  const testing::TempDir dir;
  const fs::path work = dir.path() / "work";
  fs::create_directories(work);
  WriteFile(work / "src.txt", Version12TileText(work));
  const fs::path xplane = dir.path() / "X-Plane 12";
  const fs::path tileFolder =
      xplane / "Global Scenery/X-Plane 12 Global Scenery/Earth nav data/+30-090";
  const std::string converter = VELTRANA_DSFTOOL;
  testing::InstallPackedTile(converter, work, tileFolder);
  const DecodedDsf source = testing::DecodeDsfFile(tileFolder / "+33-089.dsf");
  // A mesh package of the same tile, listed last, as a third-party mesh is.
  testing::InstallPackedTile(converter, work,
                             xplane / "Custom Scenery/zzz_mesh/Earth nav data/+30-090");
  const std::string head =
      "I\n1000 Version\nSCENERY\n\nSCENERY_PACK Custom Scenery/KSEA Demo Area/\n"
      "SCENERY_PACK *GLOBAL_AIRPORTS*\n";
  const std::string packs = head + "SCENERY_PACK Custom Scenery/zzz_mesh/\n";
  WriteFile(xplane / "Custom Scenery/scenery_packs.ini", packs);

  SceneryJob job;
  job.Scenery = "Twelve";
  job.LonImages = "2";
  job.LatImages = "2";
  job.LonWest = "-88.75";
  job.LonEast = "-88.25";
  job.LatSouth = "33.25";
  job.LatNorth = "33.75";
  job.ImageType = 0;
  job.Version = XPlaneVersion::V12;
  const fs::path jobFile = dir.path() / "job.txt";
  WriteInputFile(jobFile.string(), job, {xplane.string(), converter, "/usr/bin/7zz"});
  EXPECT_NE(ReadFile(jobFile).find("Version = 12\r\n"), std::string::npos);

  const testing::ScopedWorkingFolder cwd(dir.path());
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunCli({"generate", jobFile.string()}, out, err), 0) << out.str() << err.str();
  EXPECT_NE(out.str().find("DSF 1 = " + (tileFolder / "+33-089.dsf").string()), std::string::npos)
      << out.str();

  const fs::path made = xplane / "Custom Scenery/Twelve/Earth nav data/+30-090/+33-089.dsf";
  ASSERT_TRUE(dsflib::LooksLikeSevenZip(ReadFile(made)));
  const DecodedDsf result = testing::DecodeDsfFile(made);
  // The version-12 properties and raster layers come through unchanged; the creation agent is
  // the one line the copy rewrites.
  auto withoutAgent = [](std::string lines) {
    const std::size_t at = lines.find("PROPERTY sim/creation_agent");
    return lines.erase(at, lines.find('\n', at) + 1 - at);
  };
  EXPECT_EQ(withoutAgent(LinesStartingWith(result.text, "PROPERTY")),
            withoutAgent(LinesStartingWith(source.text, "PROPERTY")));
  EXPECT_EQ(LinesStartingWith(result.text, "RASTER_DEF"),
            "RASTER_DEF elevation\nRASTER_DEF bathymetry\nRASTER_DEF soundscape\n");
  ASSERT_EQ(result.rasters.size(), 3u);
  auto rasterBytes = [](const DecodedDsf& d) {
    std::string all;
    for (const auto& [name, bytes] : d.rasters) all += bytes;
    return all;
  };
  EXPECT_EQ(rasterBytes(result), rasterBytes(source));
  EXPECT_NE(result.text.find("TERRAIN_DEF terrain/Twelve_2_2.ter"), std::string::npos);

  // A base mesh: listed right above the other mesh of its tile, which X-Plane would otherwise
  // draw instead; the old list kept as .bak.
  EXPECT_EQ(ReadFile(xplane / "Custom Scenery/scenery_packs.ini"),
            head + "SCENERY_PACK Custom Scenery/Twelve/\nSCENERY_PACK Custom Scenery/zzz_mesh/\n");
  EXPECT_NE(out.str().find("scenery_packs.ini: added Twelve as a base mesh, above zzz_mesh, the "
                           "first pack with a base mesh of +33-089"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(ReadFile(xplane / "Custom Scenery/scenery_packs.ini.bak"), packs);
}

// The version-12 tile's new DSF, built by the program straight from its records, must be byte for
// byte the DSF that converting the new text gives (debug mode writes and converts the text), and
// must unpack with 7-Zip.
TEST(GenerateXPlane12, TheDsfBuiltWithoutTheTextIsTheConvertedTextsDsf) {
  if (!testing::HasSevenZip()) GTEST_SKIP() << "7-Zip is not installed";
  std::string dsfs[2];
  for (const bool debug : {false, true}) {
    const testing::TempDir dir;
    const fs::path work = dir.path() / "work";
    fs::create_directories(work);
    WriteFile(work / "src.txt", Version12TileText(work));
    const fs::path xplane = dir.path() / "X-Plane 12";
    const std::string converter = VELTRANA_DSFTOOL;
    testing::InstallPackedTile(
        converter, work,
        xplane / "Global Scenery/X-Plane 12 Global Scenery/Earth nav data/+30-090");
    fs::create_directories(xplane / "Custom Scenery");
    SceneryJob job;
    job.Scenery = "Twelve";
    job.LonImages = "3";
    job.LatImages = "2";
    job.LonWest = "-88.8";
    job.LonEast = "-88.3";
    job.LatSouth = "33.25";
    job.LatNorth = "33.7";
    job.ImageType = 0;
    job.Version = XPlaneVersion::V12;
    const fs::path jobFile = dir.path() / "job.txt";
    WriteInputFile(jobFile.string(), job, {xplane.string(), converter, "/usr/bin/7zz"});
    const testing::ScopedWorkingFolder cwd(dir.path());
    std::ostringstream out;
    std::ostringstream err;
    std::vector<std::string> args = {"--no-scenery-packs", "generate", jobFile.string()};
    if (debug) args.insert(args.begin(), "--dbg");
    ASSERT_EQ(RunCli(args, out, err), 0) << out.str() << err.str();
    const fs::path tile = xplane / "Custom Scenery/Twelve/Earth nav data/+30-090/+33-089";
    EXPECT_EQ(fs::exists(tile.string() + ".newdsf.txt"), debug);
    const fs::path listing = dir.path() / "listing.txt";
    EXPECT_EQ(
        std::system(("/usr/bin/7zz t '" + tile.string() + ".dsf' > '" + listing.string() + "' 2>&1")
                        .c_str()),
        0)
        << ReadFile(listing);
    const std::string packed = ReadFile(tile.string() + ".dsf");
    ASSERT_TRUE(dsflib::LooksLikeSevenZip(packed));
    dsfs[debug ? 1 : 0] = dsflib::UnpackFirstFile(packed);
    EXPECT_NE(out.str().find("Packing new DSF 1 with 7-Zip"), std::string::npos) << out.str();
  }
  ASSERT_FALSE(dsfs[0].empty());
  EXPECT_TRUE(dsfs[0] == dsfs[1]);
}

}  // namespace
}  // namespace veltrana
