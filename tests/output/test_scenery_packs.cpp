#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/run.h"
#include "output/scenery_packs.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

const std::vector<std::string> kHeader = {"I", "1000 Version", "SCENERY", ""};

std::vector<std::string> With(std::vector<std::string> packs) {
  std::vector<std::string> lines = kHeader;
  for (const std::string& pack : packs) {
    // X-Plane 12 lists its global airports by a marker, not a folder.
    lines.push_back(pack[0] == '*' ? "SCENERY_PACK " + pack
                                   : "SCENERY_PACK Custom Scenery/" + pack + "/");
  }
  return lines;
}

TEST(PlaceSceneryPacks, OverlaysGoBelowTheAirportsAndBaseMeshesBelowEverything) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::vector<SceneryPack> packs;
    std::vector<std::string> after;
  };
  const SceneryPack mesh{"KSTF", PackKind::BaseMesh};
  const SceneryPack overlay{"KSTF_poly", PackKind::Overlay};
  const SceneryPack excludes{"0VLTexcludes0", PackKind::Overlay};
  const std::vector<Case> cases = {
      {"a base mesh after the last pack",
       With({"KBOS", "zzz_mesh"}),
       {mesh},
       With({"KBOS", "zzz_mesh", "KSTF"})},
      {"overlays right below the airports, in their order",
       With({"KBOS", "*GLOBAL_AIRPORTS*", "Ortho"}),
       {overlay, excludes},
       With({"KBOS", "*GLOBAL_AIRPORTS*", "KSTF_poly", "0VLTexcludes0", "Ortho"})},
      {"without the airports line, overlays on top",
       With({"KBOS", "Ortho"}),
       {mesh, excludes},
       With({"0VLTexcludes0", "KBOS", "Ortho", "KSTF"})},
      {"an empty list: the overlay above the base mesh whatever their order",
       kHeader,
       {mesh, excludes},
       With({"0VLTexcludes0", "KSTF"})},
      {"a package already there stays where it is, even disabled or written with backslashes",
       {"I", "SCENERY_PACK_DISABLED Custom Scenery\\KSTF",
        "SCENERY_PACK Custom Scenery/KSTF_poly/"},
       {mesh, overlay},
       {"I", "SCENERY_PACK_DISABLED Custom Scenery\\KSTF",
        "SCENERY_PACK Custom Scenery/KSTF_poly/"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    EXPECT_EQ(PlaceSceneryPacks(c.before, c.packs, log), c.after) << c.what;
  }
}

TEST(PlaceSceneryPacks, LogsEachPackageItAdds) {
  std::vector<std::string> log;
  PlaceSceneryPacks(With({"KSTF"}),
                    {{"KSTF", PackKind::BaseMesh}, {"0VLTexcludes0", PackKind::Overlay}}, log);
  EXPECT_EQ(log,
            std::vector<std::string>{
                "scenery_packs.ini: added 0VLTexcludes0 as an overlay, above the base meshes"});
}

TEST(UpdateSceneryPacks, KeepsABackupAndTheLineEndsAndLeavesAMissingFileMissing) {
  const testing::TempDir dir;
  const std::string path = (dir.path() / "scenery_packs.ini").string();
  std::vector<std::string> log;
  EXPECT_FALSE(UpdateSceneryPacks(path, {{"KSTF", PackKind::BaseMesh}}, log));
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find("SCENERY_PACK Custom Scenery/KSTF/  below every overlay"),
            std::string::npos);

  const std::string before =
      "I\r\n1000 Version\r\nSCENERY\r\n\r\nSCENERY_PACK Custom Scenery/KBOS/\r\n";
  testing::WriteFile(path, before);
  log.clear();
  EXPECT_TRUE(UpdateSceneryPacks(path, {{"KSTF", PackKind::BaseMesh}}, log));
  EXPECT_EQ(testing::ReadFile(path), before + "SCENERY_PACK Custom Scenery/KSTF/\r\n");
  EXPECT_EQ(testing::ReadFile(path + ".bak"), before);
  EXPECT_EQ(log.size(), 1u);

  // Nothing to add: the file and its backup stay as they are.
  testing::WriteFile(path + ".bak", "old backup");
  EXPECT_TRUE(UpdateSceneryPacks(path, {{"KSTF", PackKind::BaseMesh}}, log));
  EXPECT_EQ(testing::ReadFile(path + ".bak"), "old backup");
}

// A user's X-Plane 11 list: airports, landmarks, a disabled airport, the global airports, an
// overlay library, photo and mesh packages at the bottom; with Windows line ends.
const char* const kXp11Packs =
    "I\r\n1000 Version\r\nSCENERY\r\n\r\n"
    "SCENERY_PACK Custom Scenery/KSEA Demo Area/\r\n"
    "SCENERY_PACK Custom Scenery/X-Plane Landmarks - Chicago/\r\n"
    "SCENERY_PACK_DISABLED Custom Scenery/LFPG Paris/\r\n"
    "SCENERY_PACK Custom Scenery/Global Airports/\r\n"
    "SCENERY_PACK Custom Scenery/Forests Overlay/\r\n"
    "SCENERY_PACK Custom Scenery/zPhoto_+47-123/\r\n"
    "SCENERY_PACK Custom Scenery/zzz_hd_mesh/\r\n";

struct PackageRun {
  explicit PackageRun(const std::filesystem::path& xplane, PlacementMethod method,
                      RunFlags flags = {})
      : run(Job(method), {xplane.string(), "", ""}, flags, cancel, report) {}
  static SceneryJob Job(PlacementMethod method) {
    SceneryJob job;
    job.Scenery = "KSTF";
    job.Method = method;
    return job;
  }
  std::atomic<bool> cancel{false};
  testing::RecordingReporter report;
  Run run;
};

TEST(ListPackageInSceneryPacks, PlacesEachMethodsPackageInARealListAndARerunChangesNothing) {
  struct Case {
    PlacementMethod method;
    bool excludes;
    std::string expected;
  };
  const std::string head =
      "I\r\n1000 Version\r\nSCENERY\r\n\r\nSCENERY_PACK Custom Scenery/KSEA Demo Area/\r\n"
      "SCENERY_PACK Custom Scenery/X-Plane Landmarks - Chicago/\r\n"
      "SCENERY_PACK_DISABLED Custom Scenery/LFPG Paris/\r\n"
      "SCENERY_PACK Custom Scenery/Global Airports/\r\n";
  const std::string tail =
      "SCENERY_PACK Custom Scenery/Forests Overlay/\r\n"
      "SCENERY_PACK Custom Scenery/zPhoto_+47-123/\r\n"
      "SCENERY_PACK Custom Scenery/zzz_hd_mesh/\r\n";
  const std::vector<Case> cases = {
      {PlacementMethod::NewMesh, true,
       head + "SCENERY_PACK Custom Scenery/0VLTexcludes0/\r\n" + tail +
           "SCENERY_PACK Custom Scenery/KSTF/\r\n"},
      {PlacementMethod::DrapedPoly, false, head + "SCENERY_PACK Custom Scenery/KSTF/\r\n" + tail},
  };
  for (const Case& c : cases) {
    const testing::TempDir dir;
    const auto ini = dir.path() / "Custom Scenery/scenery_packs.ini";
    testing::WriteFile(ini, kXp11Packs);
    if (c.excludes)
      std::filesystem::create_directories(dir.path() / "Custom Scenery/0VLTexcludes0");
    PackageRun first(dir.path(), c.method);
    ListPackageInSceneryPacks(first.run);
    EXPECT_EQ(testing::ReadFile(ini), c.expected);
    EXPECT_EQ(testing::ReadFile(ini.string() + ".bak"), kXp11Packs);
    EXPECT_NE(first.report.Transcript().find("scenery_packs.ini: added KSTF"), std::string::npos);

    PackageRun again(dir.path(), c.method);
    ListPackageInSceneryPacks(again.run);
    EXPECT_EQ(testing::ReadFile(ini), c.expected);
    EXPECT_EQ(testing::ReadFile(ini.string() + ".bak"), kXp11Packs);
    EXPECT_EQ(
        again.report.Texts(),
        std::vector<std::string>{"scenery_packs.ini lists the package already: nothing changed"});
  }
}

TEST(ListPackageInSceneryPacks, LeavesTheFileAloneWhenAskedAndBeforeVersion10) {
  const testing::TempDir dir;
  const auto ini = dir.path() / "Custom Scenery/scenery_packs.ini";
  testing::WriteFile(ini, kXp11Packs);
  RunFlags off;
  off.SceneryPacks = false;
  PackageRun asked(dir.path(), PlacementMethod::NewMesh, off);
  ListPackageInSceneryPacks(asked.run);
  PackageRun nine(dir.path(), PlacementMethod::NewMesh);
  nine.run.job.Version = XPlaneVersion::V9;
  ListPackageInSceneryPacks(nine.run);
  EXPECT_EQ(testing::ReadFile(ini), kXp11Packs);
  EXPECT_FALSE(std::filesystem::exists(ini.string() + ".bak"));
  EXPECT_TRUE(asked.report.lines.empty());
  EXPECT_TRUE(nine.report.lines.empty());
}

}  // namespace
}  // namespace veltrana
