#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "output/companion_dsfs.h"
#include "platform/file_ops.h"
#include "platform/process_runner.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadFile;
using testing::RunFixture;
using testing::TempDir;
using testing::WriteFile;

// A run over the area 33.5..34.5 N in the tile +34-089 of an X-Plane folder in `dir`.
struct CompanionFixture : RunFixture {
  // The base class is built before the members here, so Job has to be static and the paths are
  // filled in by the body.
  CompanionFixture(const TempDir& dir, XPlaneVersion version, bool coverWater)
      : RunFixture({-88.75, -88.25, 33.5, 34.5}, Job(version, coverWater), {},
                   ToolPaths{dir.str(), VELTRANA_STANDIN_DSFTOOL, ""}) {
    fs::create_directories(dir.path() / "Custom Scenery");
    DsfTile& tile = run.tiles[0];
    // The overlay path is set, but no file is created there: a test that needs one writes it
    // first.
    tile = {-89, -88, 34, 35, "", "+34-089", "+30-090", (dir.path() / "overlay.dsf").string()};
    excludes = dir.path() / "Custom Scenery/0VLTexcludes0/Earth nav data/+30-090/+34-089.dsf";
    overlays = dir.path() / "Custom Scenery/0VLToverlays0/Earth nav data/+30-090/+34-089.dsf";
  }
  static SceneryJob Job(XPlaneVersion version, bool coverWater) {
    SceneryJob job;
    job.Version = version;
    job.CoverWater = coverWater;
    return job;
  }
  fs::path excludes;
  fs::path overlays;
};

// The order is west/south/east/north. The run's area starts at 33.5, south of the tile, so its
// south side is cut to 34; the other three sides lie inside the tile and stay as they are.
const char* kExclusion =
    "PROPERTY sim/exclude_bch -88.750000000/34.000000000/-88.250000000/34.500000000";

// The lines of the DSF's text that name properties, in order.
std::vector<std::string> Properties(const fs::path& dsf) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(testing::DsfFileText(dsf))) {
    if (line.rfind("PROPERTY ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The whole list is compared because position matters too: the exclusion stands before the tile's
// four bounds.
TEST(WriteOverlayAndExclusionDsfs, NewExclusionDsfCoversTheAreasPartOfTheTile) {
  TempDir dir;
  CompanionFixture f(dir, XPlaneVersion::V11, true);
  WriteOverlayAndExclusionDsfs(f.run);
  EXPECT_EQ(Properties(f.excludes),
            (std::vector<std::string>{"PROPERTY sim/planet earth", "PROPERTY sim/overlay 1",
                                      "PROPERTY sim/creation_agent Veltrana", kExclusion,
                                      "PROPERTY sim/west -89", "PROPERTY sim/east -88",
                                      "PROPERTY sim/north 35", "PROPERTY sim/south 34"}));
  // The intermediate text is named by appending to the full DSF name, and must be gone after the
  // conversion.
  EXPECT_FALSE(fs::exists(f.excludes.string() + "new.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "Custom Scenery/0VLToverlays0"));
  EXPECT_EQ(f.report.Texts(), (std::vector<std::string>{"Converting new exclude DSF 1"}));
}

// The old text spells sim/Overlay with a capital, so the place to insert must be found regardless
// of case. The exclusion already there is kept below the new one, not merged or replaced.
TEST(WriteOverlayAndExclusionDsfs, ExistingExclusionDsfGetsTheNewLineAfterSimOverlay) {
  TempDir dir;
  CompanionFixture f(dir, XPlaneVersion::V11, true);
  const fs::path text = dir.path() / "old.txt";
  WriteFile(text,
            "I\n800\nDSF2TEXT\nPROPERTY sim/Overlay 1\nPROPERTY sim/exclude_bch 1/2/3/4\n"
            "PROPERTY sim/west -89\nPROPERTY sim/east -88\nPROPERTY sim/north 35\n"
            "PROPERTY sim/south 34\n# Result code: 0\n");
  fs::create_directories(f.excludes.parent_path());
  ASSERT_EQ(RunProcess(VELTRANA_STANDIN_DSFTOOL, {"-text2dsf", text.string(), f.excludes.string()}),
            0);
  // Taken before the run, so that a leftover text or backup file shows up as a difference.
  const auto before = Listing(f.excludes.parent_path());
  WriteOverlayAndExclusionDsfs(f.run);
  EXPECT_EQ(Properties(f.excludes),
            (std::vector<std::string>{"PROPERTY sim/Overlay 1", kExclusion,
                                      "PROPERTY sim/exclude_bch 1/2/3/4", "PROPERTY sim/west -89",
                                      "PROPERTY sim/east -88", "PROPERTY sim/north 35",
                                      "PROPERTY sim/south 34"}));
  EXPECT_EQ(Listing(f.excludes.parent_path()), before);
  EXPECT_EQ(f.report.Texts()[0], "Converting exclude DSF 1");
  EXPECT_TRUE(f.run.TileFailures.empty());
}

TEST(WriteOverlayAndExclusionDsfs, AnExclusionDsfThatCannotBeReadIsLeftAsItWas) {
  TempDir dir;
  CompanionFixture f(dir, XPlaneVersion::V11, true);
  WriteFile(f.excludes, "not a DSF");
  WriteOverlayAndExclusionDsfs(f.run);
  EXPECT_EQ(ReadFile(f.excludes), "not a DSF");
  // Stops the test here if the list is empty, since the next check reads its first entry.
  ASSERT_EQ(f.run.TileFailures.size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves open what follows the exit status.
  EXPECT_EQ(
      f.run.TileFailures[0].rfind("DSF 1 (+34-089): its exclusion DSF \"" + f.excludes.string() +
                                      "\" could not be read: the "
                                      "converter exited with status 1",
                                  0),
      0u)
      << f.run.TileFailures[0];
}

TEST(WriteOverlayAndExclusionDsfs, NoExclusionWithoutCoverWater) {
  TempDir dir;
  CompanionFixture f(dir, XPlaneVersion::V11, false);
  WriteOverlayAndExclusionDsfs(f.run);
  EXPECT_FALSE(fs::exists(dir.path() / "Custom Scenery/0VLTexcludes0"));
  EXPECT_TRUE(f.report.lines.empty());
}

TEST(WriteOverlayAndExclusionDsfs, XPlane9OverlayIsCopiedOnceKeepingItsTime) {
  TempDir dir;
  CompanionFixture f(dir, XPlaneVersion::V9, false);
  WriteFile(f.run.tiles[0].OverlayDsfPath, "overlay bytes");
  // Two days back, so a copy stamped with the current time cannot pass by chance.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(f.run.tiles[0].OverlayDsfPath, when);
  WriteOverlayAndExclusionDsfs(f.run);
  EXPECT_EQ(ReadFile(f.overlays), "overlay bytes");
  EXPECT_EQ(fs::last_write_time(f.overlays), when);
  const std::string root = (dir.path() / "Custom Scenery/0VLToverlays0").string();
  EXPECT_EQ(f.report.Texts(),
            (std::vector<std::string>{"Copying overlay DSF 1", "VLT overlay path = " + root}));

  // A second run copies nothing and still says where the package is.
  WriteFile(f.run.tiles[0].OverlayDsfPath, "changed");
  // Drops the first run's messages, so that the last text below must come from the second run.
  f.report.lines.clear();
  WriteOverlayAndExclusionDsfs(f.run);
  EXPECT_EQ(ReadFile(f.overlays), "overlay bytes");
  EXPECT_EQ(f.report.Texts().back(), "VLT overlay path = " + root);
}

// The fixture names an overlay that does not exist. The run goes on without throwing, leaves no
// target file and ends its report with advice to copy the file by hand.
TEST(WriteOverlayAndExclusionDsfs, MissingXPlane9OverlayIsReported) {
  TempDir dir;
  CompanionFixture f(dir, XPlaneVersion::V9, false);
  WriteOverlayAndExclusionDsfs(f.run);
  EXPECT_FALSE(fs::exists(f.overlays));
  EXPECT_EQ(f.report.Texts().back(),
            "The overlay DSF file could not be copied.  It may be missing.  Copy the appropriate "
            "file manually to include the default X-Plane 9 object overlay (forests, buildings, "
            "etc.)");
}

}  // namespace
}  // namespace veltrana
