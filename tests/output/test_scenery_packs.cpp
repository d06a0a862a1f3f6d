#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "dsflib/dsf_writer.h"
#include "dsflib/text_to_dsf.h"
#include "model/run.h"
#include "output/scenery_packs.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

const std::vector<std::string> kHeader = {"I", "1000 Version", "SCENERY", ""};

// The header and a line for each pack: a folder in Custom Scenery, an absolute path ("/..."),
// X-Plane 12's global airports marker ("*..."), or, after a "!", a disabled folder.
std::vector<std::string> With(std::vector<std::string> packs) {
  std::vector<std::string> lines = kHeader;
  for (const std::string& pack : packs) {
    if (pack[0] == '*') {
      lines.push_back("SCENERY_PACK " + pack);
    } else if (pack[0] == '/') {
      lines.push_back("SCENERY_PACK " + pack + "/");
    } else if (pack[0] == '!') {
      lines.push_back("SCENERY_PACK_DISABLED Custom Scenery/" + pack.substr(1) + "/");
    } else {
      lines.push_back("SCENERY_PACK Custom Scenery/" + pack + "/");
    }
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
  const SceneryPack mesh{"KSTF", PackKind::BaseMesh, {}};
  const SceneryPack overlay{"KSTF_poly", PackKind::Overlay, {}};
  const SceneryPack excludes{"0VLTexcludes0", PackKind::Overlay, {}};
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
    EXPECT_EQ(PlaceSceneryPacks(c.before, c.packs, "", log), c.after) << c.what;
  }
}

TEST(PlaceSceneryPacks, LogsEachPackageItAdds) {
  std::vector<std::string> log;
  PlaceSceneryPacks(With({"KSTF"}),
                    {{"KSTF", PackKind::BaseMesh, {}}, {"0VLTexcludes0", PackKind::Overlay, {}}},
                    "", log);
  EXPECT_EQ(log,
            std::vector<std::string>{
                "scenery_packs.ini: added 0VLTexcludes0 as an overlay, above the base meshes"});
}

// Every way a line can name the package that X-Plane reads as the same pack: it is there, and no
// second line is added.
TEST(PlaceSceneryPacks, ALineNamingThePackageInAnotherFormCountsAsPresent) {
  namespace fs = std::filesystem;
  const testing::TempDir dir;
  const fs::path xplane = dir.path() / "X-Plane 12";
  fs::create_directories(xplane / "Custom Scenery/KSTF");
  fs::create_directory_symlink(xplane, dir.path() / "XP");
  const std::string absolute = (xplane / "Custom Scenery/KSTF").string();
  struct Case {
    std::string line;
    bool present;
    bool disabled = false;
  };
  const std::vector<Case> cases = {
      {"SCENERY_PACK Custom Scenery/KSTF/", true},
      {"SCENERY_PACK  Custom Scenery/KSTF/", true},
      {"SCENERY_PACK\tCustom Scenery/KSTF/", true},
      {"SCENERY_PACK \t Custom Scenery/KSTF/ \t", true},
      {"SCENERY_PACK Custom Scenery/KSTF", true},
      {"SCENERY_PACK Custom Scenery/KSTF//", true},
      {"SCENERY_PACK custom scenery/kstf/", true},
      {"SCENERY_PACK CUSTOM SCENERY/KSTF/", true},
      {"SCENERY_PACK Custom Scenery\\KSTF\\", true},
      {"SCENERY_PACK Custom Scenery/./KSTF/", true},
      {"SCENERY_PACK " + absolute + "/", true},
      {"SCENERY_PACK  " + absolute, true},
      {"SCENERY_PACK " + (dir.path() / "x-plane 12/custom scenery/kstf").string() + "/", true},
      {"SCENERY_PACK " + (dir.path() / "XP/Custom Scenery/KSTF").string() + "/", true},
      {"SCENERY_PACK_DISABLED\tcustom scenery/KSTF/", true, true},
      {"SCENERY_PACK_DISABLED  " + absolute + "/", true, true},
      // Other packs, or no pack line at all.
      {"SCENERY_PACK Custom Scenery/KSTF2/", false},
      {"SCENERY_PACK Custom Scenery/KST/", false},
      {"SCENERY_PACK " + (dir.path() / "Elsewhere/Custom Scenery/KSTF").string() + "/", false},
      {"SCENERY_PACKCustom Scenery/KSTF/", false},
      {"# SCENERY_PACK Custom Scenery/KSTF/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<std::string> before = With({"*GLOBAL_AIRPORTS*", "Forests"});
    std::vector<std::string> listed = before;
    listed.push_back(c.line);
    std::vector<std::string> log;
    const std::vector<std::string> after =
        PlaceSceneryPacks(listed, {{"KSTF", PackKind::Overlay, {}}}, xplane.string(), log);
    std::vector<std::string> expected = listed;
    if (!c.present) {
      expected = With({"*GLOBAL_AIRPORTS*", "KSTF", "Forests"});
      expected.push_back(c.line);
    }
    EXPECT_EQ(after, expected);
    const std::vector<std::string> said =
        c.disabled ? std::vector<std::string>{"Warning: scenery_packs.ini lists KSTF as "
                                              "SCENERY_PACK_DISABLED: X-Plane will not load it. "
                                              "Change that line to SCENERY_PACK to enable it."}
        : c.present
            ? std::vector<std::string>{}
            : std::vector<std::string>{
                  "scenery_packs.ini: added KSTF as an overlay, above the base meshes"};
    EXPECT_EQ(log, said);
  }
}

TEST(UpdateSceneryPacks, KeepsABackupAndTheLineEndsAndLeavesAMissingFileMissing) {
  const testing::TempDir dir;
  const std::string xplane = dir.path().string();
  const std::string path = (dir.path() / "Custom Scenery/scenery_packs.ini").string();
  std::vector<std::string> log;
  EXPECT_FALSE(UpdateSceneryPacks(xplane, {{"KSTF", PackKind::BaseMesh, {}}}, log).found);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find("SCENERY_PACK Custom Scenery/KSTF/  below every overlay"),
            std::string::npos);

  const std::string before =
      "I\r\n1000 Version\r\nSCENERY\r\n\r\nSCENERY_PACK Custom Scenery/KBOS/\r\n";
  testing::WriteFile(path, before);
  log.clear();
  const SceneryPacksUpdate added =
      UpdateSceneryPacks(xplane, {{"KSTF", PackKind::BaseMesh, {}}}, log);
  EXPECT_TRUE(added.found && added.changed && !added.disabled);
  EXPECT_EQ(testing::ReadFile(path), before + "SCENERY_PACK Custom Scenery/KSTF/\r\n");
  EXPECT_EQ(testing::ReadFile(path + ".bak"), before);
  EXPECT_EQ(log.size(), 1u);

  // Nothing to add: the file and its backup stay as they are.
  testing::WriteFile(path + ".bak", "old backup");
  const SceneryPacksUpdate again =
      UpdateSceneryPacks(xplane, {{"KSTF", PackKind::BaseMesh, {}}}, log);
  EXPECT_TRUE(again.found && !again.changed && !again.disabled);
  EXPECT_EQ(testing::ReadFile(path + ".bak"), "old backup");
}

// An X-Plane folder with packs that hold DSFs of the tile +33-089 or its neighbour +34-089, as
// their Earth nav data lays them out.
class MeshPacks : public ::testing::Test {
 protected:
  static std::string TileText(int south, bool overlay) {
    const std::string s = std::to_string(south);
    const std::string n = std::to_string(south + 1);
    return "PROPERTY sim/west -89\nPROPERTY sim/east -88\nPROPERTY sim/south " + s +
           "\nPROPERTY sim/north " + n + "\n" + (overlay ? "PROPERTY sim/overlay 1\n" : "") +
           "TERRAIN_DEF terrain_Water\nBEGIN_PATCH 0 0 -1 1 5\nBEGIN_PRIMITIVE 0\n"
           "PATCH_VERTEX -88.9 " +
           s + ".1 0 0 0\nPATCH_VERTEX -88.8 " + s + ".1 0 0 0\nPATCH_VERTEX -88.9 " + s +
           ".2 0 0 0\nEND_PRIMITIVE\nEND_PATCH\n";
  }
  static std::filesystem::path Tile(const std::filesystem::path& pack, const std::string& tile) {
    return pack / "Earth nav data/+30-090" / (tile + ".dsf");
  }
  void WriteDsf(const std::string& pack, const std::string& tile, bool overlay) {
    const int south = tile == "+33-089" ? 33 : 34;
    testing::WriteFile(Tile(packs / pack, tile),
                       dsflib::WriteDsf(dsflib::TextToDsf(TileText(south, overlay), {})));
  }

  void SetUp() override {
    WriteDsf("HD_Mesh", "+33-089", false);
    WriteDsf("Other_Mesh", "+34-089", false);
    WriteDsf("Overlay_Same", "+33-089", true);
    WriteDsf("Abs_Mesh", "+33-089", false);
    std::filesystem::rename(packs / "Abs_Mesh", dir.path() / "Abs_Mesh");
    testing::WriteFile(Tile(packs / "Broken", "+33-089"), "XPLNEDSF but cut short");
    std::filesystem::create_directories(packs / "Forests");
    // The package itself holds a mesh of the tile, as it does after the run.
    WriteDsf("KSTF", "+33-089", false);
    if (testing::HasSevenZip()) {
      testing::WriteFile(dir.path() / "work/src.txt", TileText(33, false));
      testing::InstallPackedTile(VELTRANA_DSFTOOL, dir.path() / "work",
                                 packs / "Packed_Mesh/Earth nav data/+30-090");
    }
  }

  const testing::TempDir dir;
  const std::filesystem::path packs = dir.path() / "Custom Scenery";
};

TEST_F(MeshPacks, ABaseMeshGoesAboveTheFirstPackWithABaseMeshOfItsTiles) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::vector<std::string> after;  // empty: the file stays as it is
    std::vector<std::string> log;
    bool packed = false;
    std::vector<SceneryPack> packs = {};
  };
  const std::string absolute = (dir.path() / "Abs_Mesh").generic_string();
  const std::string added = "scenery_packs.ini: added KSTF as a base mesh, ";
  const std::string last = added + "below every overlay";
  auto above = [&](const std::string& pack) {
    return added + "above " + pack + ", the first pack with a base mesh of +33-089";
  };
  const SceneryPack excludes{"0VLTexcludes0", PackKind::Overlay, {}};
  const std::vector<Case> cases = {
      {"another mesh of the tile",
       With({"KBOS", "*GLOBAL_AIRPORTS*", "Forests", "HD_Mesh", "zzz"}),
       With({"KBOS", "*GLOBAL_AIRPORTS*", "Forests", "KSTF", "HD_Mesh", "zzz"}),
       {above("HD_Mesh")}},
      {"a mesh of another tile only",
       With({"*GLOBAL_AIRPORTS*", "Other_Mesh", "zzz"}),
       With({"*GLOBAL_AIRPORTS*", "Other_Mesh", "zzz", "KSTF"}),
       {last}},
      {"a 7z-packed mesh, the first of two",
       With({"*GLOBAL_AIRPORTS*", "Packed_Mesh", "HD_Mesh"}),
       With({"*GLOBAL_AIRPORTS*", "KSTF", "Packed_Mesh", "HD_Mesh"}),
       {above("Packed_Mesh")},
       true},
      {"a pack by its absolute path",
       With({"*GLOBAL_AIRPORTS*", "Forests", absolute, "HD_Mesh"}),
       With({"*GLOBAL_AIRPORTS*", "Forests", "KSTF", absolute, "HD_Mesh"}),
       {above(absolute)}},
      {"a pack that no longer exists and a DSF that cannot be read",
       With({"*GLOBAL_AIRPORTS*", "Gone", "Broken", "HD_Mesh"}),
       With({"*GLOBAL_AIRPORTS*", "Gone", "Broken", "KSTF", "HD_Mesh"}),
       {above("HD_Mesh")}},
      {"a disabled mesh pack is not loaded, so it hides nothing",
       With({"*GLOBAL_AIRPORTS*", "!HD_Mesh", "zzz"}),
       With({"*GLOBAL_AIRPORTS*", "!HD_Mesh", "zzz", "KSTF"}),
       {last}},
      {"the package listed disabled",
       With({"*GLOBAL_AIRPORTS*", "HD_Mesh", "!KSTF"}),
       {},
       {"Warning: scenery_packs.ini lists KSTF as SCENERY_PACK_DISABLED: X-Plane will not load "
        "it. Change that line to SCENERY_PACK to enable it."}},
      {"no mesh at all",
       With({"*GLOBAL_AIRPORTS*", "Forests"}),
       With({"*GLOBAL_AIRPORTS*", "Forests", "KSTF"}),
       {last}},
      {"an overlay of the tile is no mesh",
       With({"*GLOBAL_AIRPORTS*", "Overlay_Same", "zzz"}),
       With({"*GLOBAL_AIRPORTS*", "Overlay_Same", "zzz", "KSTF"}),
       {last}},
      {"a mesh above the airports: the new overlay goes right above the new mesh",
       With({"KBOS", "HD_Mesh", "*GLOBAL_AIRPORTS*", "Forests"}),
       With({"KBOS", "0VLTexcludes0", "KSTF", "HD_Mesh", "*GLOBAL_AIRPORTS*", "Forests"}),
       {above("HD_Mesh"),
        "scenery_packs.ini: added 0VLTexcludes0 as an overlay, above the base meshes"},
       false,
       {excludes}},
  };
  const auto ini = packs / "scenery_packs.ini";
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.packed && !testing::HasSevenZip()) {
      skipped = true;
      continue;
    }
    std::string text;
    for (const std::string& line : c.before) text += line + "\n";
    testing::WriteFile(ini, text);
    std::filesystem::remove(ini.string() + ".bak");
    std::vector<SceneryPack> list = {{"KSTF", PackKind::BaseMesh, {{"+30-090", "+33-089"}}}};
    list.insert(list.end(), c.packs.begin(), c.packs.end());
    std::vector<std::string> log;
    const SceneryPacksUpdate update = UpdateSceneryPacks(dir.path().string(), list, log);
    EXPECT_EQ(update.changed, !c.after.empty());
    EXPECT_EQ(update.disabled, c.after.empty());
    EXPECT_EQ(
        testing::ReadFile(ini), c.after.empty() ? text : [&] {
          std::string lines;
          for (const std::string& line : c.after) lines += line + "\n";
          return lines;
        }());
    EXPECT_EQ(log, c.log);
  }
  if (skipped) GTEST_SKIP() << "7-Zip is not installed: the 7z-packed case did not run";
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

TEST(ListPackageInSceneryPacks, ADisabledPackageStaysDisabledWithAWarning) {
  const testing::TempDir dir;
  const auto ini = dir.path() / "Custom Scenery/scenery_packs.ini";
  const std::string packs =
      std::string(kXp11Packs) + "SCENERY_PACK_DISABLED Custom Scenery/KSTF/\r\n";
  testing::WriteFile(ini, packs);
  PackageRun run(dir.path(), PlacementMethod::NewMesh);
  ListPackageInSceneryPacks(run.run);
  EXPECT_EQ(testing::ReadFile(ini), packs);
  EXPECT_FALSE(std::filesystem::exists(ini.string() + ".bak"));
  EXPECT_EQ(run.report.Texts(),
            (std::vector<std::string>{
                "Warning: scenery_packs.ini lists KSTF as SCENERY_PACK_DISABLED: X-Plane will not "
                "load it. Change that line to SCENERY_PACK to enable it.",
                "scenery_packs.ini: nothing changed, but X-Plane will not load the disabled "
                "package (see the warning above)"}));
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

namespace fs = std::filesystem;

// An X-Plane folder whose scenery_packs.ini lists an airport, the global airports and a mesh; the
// run adds the base mesh KSTF (after the last line) and the overlay KSTF_poly (right above Ortho).
class PacksFile : public ::testing::Test {
 protected:
  static std::string Listed(const std::vector<std::string>& folders) {
    std::string text = "I\n1000 Version\nSCENERY\n\n";
    for (const std::string& folder : folders) {
      text += folder[0] == '*' ? "SCENERY_PACK " + folder + "\n"
                               : "SCENERY_PACK Custom Scenery/" + folder + "/\n";
    }
    return text;
  }
  SceneryPacksUpdate Update(const std::function<void()>& beforeCompare = nullptr) {
    log.clear();
    return UpdateSceneryPacks(dir.str(), packs, log, beforeCompare);
  }
  // The names in Custom Scenery: no temporary file may be left behind.
  std::vector<std::string> Names() const { return testing::Listing(dir.path() / "Custom Scenery"); }

  const testing::TempDir dir;
  const fs::path ini = dir.path() / "Custom Scenery/scenery_packs.ini";
  const std::vector<SceneryPack> packs = {{"KSTF", PackKind::BaseMesh, {}},
                                          {"KSTF_poly", PackKind::Overlay, {}}};
  const std::string before = Listed({"KBOS", "*GLOBAL_AIRPORTS*", "Ortho"});
  const std::string after = Listed({"KBOS", "*GLOBAL_AIRPORTS*", "KSTF_poly", "Ortho", "KSTF"});
  const std::vector<std::string> exact = {
      "  SCENERY_PACK Custom Scenery/KSTF_poly/  right above SCENERY_PACK Custom Scenery/Ortho/",
      "  SCENERY_PACK Custom Scenery/KSTF/  at the end of the file"};
  const std::vector<std::string> general = {
      "  SCENERY_PACK Custom Scenery/KSTF/  below every overlay package, above any other base "
      "mesh of its tiles (else after the last line)",
      "  SCENERY_PACK Custom Scenery/KSTF_poly/  right below *GLOBAL_AIRPORTS* (above every base "
      "mesh)"};
  std::vector<std::string> log;
};

fs::file_type TypeOf(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type();
}

// A socket bound at the path; false where none can be made.
bool MakeSocket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound =
      fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return bound;
}

// Anything but a regular file is refused without being opened (a FIFO would wait for a writer
// for ever), named as what it is; the lines to add are given with their general places.
TEST_F(PacksFile, AnythingButARegularFileIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* what;
    bool (*make)(const fs::path&);
    fs::file_type type;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"a folder", [](const fs::path& p) { return fs::create_directory(p); },
       fs::file_type::directory, "a folder"},
      {"a FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; },
       fs::file_type::fifo, "a FIFO (named pipe)"},
      {"a character device",
       [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       fs::file_type::character, "a character device"},
      {"a socket", MakeSocket, fs::file_type::socket, "a socket"},
      {"a link to a FIFO",
       [](const fs::path& p) {
         fs::create_symlink("pipe", p);
         return mkfifo((p.parent_path() / "pipe").c_str(), 0644) == 0;
       },
       fs::file_type::symlink, "a FIFO (named pipe)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "Custom Scenery");
    fs::create_directories(dir.path() / "Custom Scenery");
    if (!c.make(ini)) {
      std::cout << "[   NOTE   ] " << c.what << " could not be made here: case left out\n";
      continue;
    }
    const std::vector<std::string> names = Names();
    const SceneryPacksUpdate update = Update();
    EXPECT_TRUE(update.found);
    EXPECT_FALSE(update.changed);
    EXPECT_EQ(update.failure,
              "\"" + ini.string() + "\" is not a regular file: it is " + std::string(c.kind));
    EXPECT_EQ(update.byHand, general);
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(TypeOf(ini), c.type);
    EXPECT_EQ(Names(), names);
  }
}

// The file a link names is replaced, the link stays a link, and the backup goes beside the link.
TEST_F(PacksFile, ALinkIsUpdatedThroughToItsTarget) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // in Custom Scenery: name, target
    fs::path target;
  };
  const fs::path elsewhere = dir.path() / "Elsewhere";
  const std::vector<Case> cases = {
      {"a relative link",
       {{"scenery_packs.ini", "../Elsewhere/packs.ini"}},
       elsewhere / "packs.ini"},
      {"an absolute link",
       {{"scenery_packs.ini", (elsewhere / "packs.ini").string()}},
       elsewhere / "packs.ini"},
      {"a link to a link",
       {{"scenery_packs.ini", "middle.ini"}, {"middle.ini", "../Elsewhere/packs.ini"}},
       elsewhere / "packs.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "Custom Scenery");
    fs::remove_all(elsewhere);
    fs::create_directories(dir.path() / "Custom Scenery");
    testing::WriteFile(c.target, before);
    for (const auto& [name, to] : c.links)
      fs::create_symlink(to, dir.path() / "Custom Scenery" / name);
    const SceneryPacksUpdate update = Update();
    EXPECT_TRUE(update.changed) << update.failure;
    EXPECT_EQ(testing::ReadFile(c.target), after);
    EXPECT_EQ(TypeOf(ini), fs::file_type::symlink);
    EXPECT_EQ(fs::read_symlink(ini).string(), c.links[0].second);
    EXPECT_EQ(testing::ReadFile(ini.string() + ".bak"), before);
    EXPECT_EQ(TypeOf(ini.string() + ".bak"), fs::file_type::regular);
    EXPECT_EQ(testing::Listing(elsewhere), std::vector<std::string>{"packs.ini"});
  }
}

TEST_F(PacksFile, TheReplacedFileKeepsItsMode) {
  for (const fs::perms mode :
       {fs::perms(0444), fs::perms(0640), fs::perms(0600), fs::perms(0664)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    testing::WriteFile(ini, before);
    fs::permissions(ini, mode);
    const SceneryPacksUpdate update = Update();
    EXPECT_TRUE(update.changed) << update.failure;
    EXPECT_EQ(testing::ReadFile(ini), after);
    EXPECT_EQ(fs::status(ini).permissions(), mode);
    fs::permissions(ini, fs::perms(0644));
  }
}

// Another program (X-Plane itself, a scenery manager) that rewrites the file between the read and
// the replacement keeps its lines: the file is read and placed once more.
TEST_F(PacksFile, AFileChangedMeanwhileKeepsTheOtherProgramsLines) {
  const std::string theirs = Listed({"KBOS", "*GLOBAL_AIRPORTS*", "Added_By_Them", "Ortho"});
  testing::WriteFile(ini, before);
  int calls = 0;
  const SceneryPacksUpdate once = Update([&] {
    if (calls++ == 0) testing::WriteFile(ini, theirs);
  });
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(once.changed) << once.failure;
  EXPECT_EQ(testing::ReadFile(ini),
            Listed({"KBOS", "*GLOBAL_AIRPORTS*", "KSTF_poly", "Added_By_Them", "Ortho", "KSTF"}));
  EXPECT_EQ(testing::ReadFile(ini.string() + ".bak"), theirs);
  EXPECT_EQ(log.size(), 2u);

  // Changed again before the second replacement: left as the other program wrote it last.
  testing::WriteFile(ini, before);
  calls = 0;
  const SceneryPacksUpdate twice = Update([&] {
    testing::WriteFile(ini, calls++ == 0 ? theirs : theirs + "SCENERY_PACK Custom Scenery/Z/\n");
  });
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(twice.changed);
  EXPECT_EQ(testing::ReadFile(ini), theirs + "SCENERY_PACK Custom Scenery/Z/\n");
  EXPECT_EQ(twice.failure, "\"" + ini.string() +
                               "\" was changed by another program each time it was about to be "
                               "replaced; it is left as that program wrote it");
  EXPECT_EQ(twice.byHand, (std::vector<std::string>{
                              "  SCENERY_PACK Custom Scenery/KSTF_poly/  right above "
                              "SCENERY_PACK Custom Scenery/Added_By_Them/",
                              "  SCENERY_PACK Custom Scenery/KSTF/  at the end of the file"}));
  EXPECT_EQ(log, std::vector<std::string>{});
  EXPECT_EQ(Names(), (std::vector<std::string>{"scenery_packs.ini", "scenery_packs.ini.bak"}));
}

// Sets or clears a file's immutable flag; false where the file system or the user may not.
bool SetImmutable(const fs::path& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

// A file that cannot be replaced (immutable, or a backup that cannot be written) stays as it was,
// and the run is told which lines to add where, and why.
TEST_F(PacksFile, AFailedUpdateLeavesTheFileAndNamesTheLinesToAdd) {
  struct Case {
    const char* what;
    bool (*make)(const fs::path& ini);
    bool (*undo)(const fs::path& ini);
    std::string failureStart;
  };
  const std::vector<Case> cases = {
      {"the backup's name is a folder",
       [](const fs::path& p) {
         testing::WriteFile(p.string() + ".bak/kept.txt", "mine");
         return true;
       },
       [](const fs::path&) { return true; }, "Cannot write \"" + ini.string() + ".bak\""},
      {"an immutable file", [](const fs::path& p) { return SetImmutable(p, true); },
       [](const fs::path& p) { return SetImmutable(p, false); },
       "Cannot write \"" + ini.string() + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "Custom Scenery");
    testing::WriteFile(ini, before);
    if (!c.make(ini)) {
      std::cout << "[   NOTE   ] " << c.what << " could not be made here: case left out\n";
      continue;
    }
    const SceneryPacksUpdate update = Update();
    c.undo(ini);
    EXPECT_FALSE(update.changed);
    EXPECT_EQ(update.failure.substr(0, c.failureStart.size()), c.failureStart) << update.failure;
    EXPECT_EQ(update.byHand, exact);
    EXPECT_EQ(testing::ReadFile(ini), before);
    EXPECT_EQ(log, std::vector<std::string>{});
  }
}

// The run's closing lines say what failed and what to add by hand; a run that updated the file
// has none.
TEST(ListPackageInSceneryPacks, AFailedUpdateEndsTheRunWithTheLinesToAddByHand) {
  const testing::TempDir dir;
  const fs::path ini = dir.path() / "Custom Scenery/scenery_packs.ini";
  fs::create_directories(ini);
  PackageRun run(dir.path(), PlacementMethod::DrapedPoly);
  const std::vector<std::string> closing = ListPackageInSceneryPacks(run.run);
  EXPECT_EQ(run.report.Texts(),
            std::vector<std::string>{"scenery_packs.ini could not be updated: \"" + ini.string() +
                                     "\" is not a regular file: it is a folder"});
  EXPECT_EQ(closing,
            (std::vector<std::string>{
                "Finished with errors: scenery_packs.ini could not be updated.  The package \"" +
                    (dir.path() / "Custom Scenery/KSTF").string() +
                    "\" is in place; add these "
                    "lines to \"" +
                    ini.string() + "\" by hand:",
                "  SCENERY_PACK Custom Scenery/KSTF/  right below *GLOBAL_AIRPORTS* (above every "
                "base mesh)"}));

  fs::remove(ini);
  testing::WriteFile(ini, kXp11Packs);
  PackageRun again(dir.path(), PlacementMethod::DrapedPoly);
  EXPECT_EQ(ListPackageInSceneryPacks(again.run), std::vector<std::string>{});
}

}  // namespace
}  // namespace veltrana
