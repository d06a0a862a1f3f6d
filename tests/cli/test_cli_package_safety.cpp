// What a package may hold does not steer the program's writes: symbolic links planted in a
// package (a downloaded one can hold them) are neither written through, replaced nor followed by
// a removal, and the packages that every job shares stay shared. Through veltrana-cli as a user
// runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_app.h"
#include "dsflib/converter_files.h"
#include "job/input_file.h"
#include "support/cli_process.h"
#include "support/xplane_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::XPlaneFixture;

constexpr const char* kTileDsf = "Earth nav data/+30-090/+33-089.dsf";

// Every entry below a folder, links included and not followed: a link by its target, a file by
// its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      entries[name] = ReadFile(entry.path());
    } else {
      entries[name] = "folder";
    }
  }
  return entries;
}

class PackageSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
    x_.AddTile(-89, 33);
    // What lies outside every package, and must stay as it is.
    WriteFile(Outside() / "victim.txt", "precious");
    WriteFile(Outside() / "folder/Demo_1_1.ter", "someone else's terrain");
    WriteFile(Outside() / "folder/victim.ter", "someone else's file");
  }
  fs::path Outside() const { return dir_.path() / "outside"; }
  fs::path CustomScenery() const { return x_.root / "Custom Scenery"; }
  std::string WriteJob(const std::string& name, const SceneryJob& job) const {
    WriteInputFile((dir_.path() / name).string(), job, x_.Paths());
    return name;
  }
  SceneryJob Job(const std::string& scenery = "Demo", int images = 2) const {
    SceneryJob job = x_.Job("-88.9", "-88.1", "33.1", "33.9", images, images);
    job.Scenery = scenery;
    return job;
  }
  int Cli(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunCli(args, out_, err_);
  }
  std::string Said() const { return out_.str() + err_.str(); }
  std::string LastLine() const {
    std::string text = out_.str();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }
  // Plants a symbolic link at `path` to `target`, making the folders on the way.
  static void Plant(const fs::path& path, const fs::path& target) {
    fs::create_directories(path.parent_path());
    fs::create_symlink(target, path);
  }

  TempDir dir_;
  testing::ScopedWorkingFolder cwd_{dir_.path()};
  XPlaneFixture x_{dir_.path() / "X-Plane 11"};
  std::ostringstream out_;
  std::ostringstream err_;
};

// A link planted at a file's temporary name is passed over (the run writes under a name of its
// own and succeeds); one planted at its final name is refused with a message naming it, and the
// run fails. Either way the file the link leads to is unchanged and the link stays a link.
TEST_F(PackageSafetyTest, PlantedLinksAreNeitherWrittenThroughNorReplaced) {
  struct Case {
    const char* file;  // below Custom Scenery
    bool coverWater;
    int status;  // with the link at the final name
  };
  const std::string dsf = std::string("Demo/") + kTileDsf;
  const std::string exclusion = std::string("0VLTexcludes0/") + kTileDsf;
  for (const Case& c : {
           Case{"Demo/terrain/Demo_1_1.ter", false, kExitError},
           Case{dsf.c_str(), false, kExitNotRunnable},  // not a DSF that Veltrana wrote
           Case{"Demo/veltrana-package.txt", false, kExitNotRunnable},  // refused before any work
           Case{"Demo/veltrana-package.lock", false, kExitNotRunnable},
           Case{exclusion.c_str(), true, kExitFinishedWithErrors},
           Case{"0VLTexcludes0/veltrana-package.lock", true, kExitFinishedWithErrors},
       }) {
    for (const bool atTemporaryName : {true, false}) {
      if (atTemporaryName && std::string(c.file).ends_with(".lock")) continue;  // it has none
      SCOPED_TRACE(std::string(c.file) + (atTemporaryName ? " (temporary name)" : ""));
      fs::remove_all(CustomScenery());
      fs::create_directories(CustomScenery());
      const fs::path file = CustomScenery() / c.file;
      const fs::path link = atTemporaryName ? fs::path(file.string() + ".vlttmp") : file;
      Plant(link, Outside() / "victim.txt");
      SceneryJob job = Job();
      job.CoverWater = c.coverWater;

      const int status = Cli({"generate", WriteJob("job.txt", job)});
      if (atTemporaryName) {
        EXPECT_EQ(status, 0) << Said();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
      } else {
        EXPECT_EQ(status, c.status) << Said();
        EXPECT_NE(Said().find(file.string()), std::string::npos) << Said();
        if (c.status != kExitNotRunnable) {
          EXPECT_NE(Said().find("symbolic link"), std::string::npos) << Said();
        }
      }
      EXPECT_EQ(ReadFile(Outside() / "victim.txt"), "precious");
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), Outside() / "victim.txt");
      EXPECT_FALSE(fs::exists(x_.Package() / "veltrana-staging"));
    }
  }
}

// A rerun removes only the files of the previous manifest that are still the package's own: an
// entry reached through a linked folder, or one that is a link itself, leads elsewhere and stays.
TEST_F(PackageSafetyTest, ARerunRemovesNothingThroughOrAtALink) {
  const std::string job = WriteJob("job.txt", Job());
  ASSERT_EQ(Cli({"generate", job}), 0) << Said();
  Plant(x_.Package() / "linked", Outside() / "folder");
  Plant(x_.Package() / "terrain/gone.ter", Outside() / "victim.txt");
  std::string manifest = ReadFile(x_.Package() / "veltrana-package.txt");
  manifest += "linked/victim.ter\r\nlinked/Demo_1_1.ter\r\nterrain/gone.ter\r\n";
  WriteFile(x_.Package() / "veltrana-package.txt", manifest);
  const auto outside = Contents(Outside());

  ASSERT_EQ(Cli({"generate", job}), 0) << Said();
  EXPECT_EQ(Contents(Outside()), outside);
  EXPECT_TRUE(fs::is_symlink(x_.Package() / "linked"));
  EXPECT_TRUE(fs::is_symlink(x_.Package() / "terrain/gone.ter"));
  EXPECT_EQ(Said().find("Removed "), std::string::npos) << Said();
  // Not the package's files any more, they leave its manifest.
  EXPECT_EQ(ReadFile(x_.Package() / "veltrana-package.txt").find("linked/"), std::string::npos);
}

// A folder of the package that is a link to elsewhere is never written through when the staged
// files are moved into place: the run fails naming it, before any file is moved.
TEST_F(PackageSafetyTest, StagedFilesAreNotMovedThroughALinkedFolder) {
  for (const char* folder : {"terrain", "Earth nav data", "Earth nav data/+30-090"}) {
    SCOPED_TRACE(folder);
    fs::remove_all(x_.Package());
    ASSERT_EQ(Cli({"generate", WriteJob("first.txt", Job())}), 0) << Said();
    fs::remove_all(Outside() / "linked");
    fs::rename(x_.Package() / folder, Outside() / "linked");
    Plant(x_.Package() / folder, Outside() / "linked");
    const auto outside = Contents(Outside());
    const auto package = Contents(x_.Package());

    EXPECT_EQ(Cli({"generate", WriteJob("rerun.txt", Job("Demo", 3))}), kExitError) << Said();
    EXPECT_NE(Said().find("\"" + (x_.Package() / folder).string() + "\" is a symbolic link"),
              std::string::npos)
        << Said();
    EXPECT_EQ(Contents(Outside()), outside);
    EXPECT_EQ(Contents(x_.Package()), package);
  }
}

// A staging folder left by an earlier run is removed without following a link in it or in its
// place.
TEST_F(PackageSafetyTest, AStaleStagingFolderIsRemovedWithoutFollowingLinks) {
  const fs::path staging = x_.Package() / "veltrana-staging";
  for (const bool linkInPlace : {true, false}) {
    SCOPED_TRACE(linkInPlace ? "the staging folder is a link" : "links in the staging folder");
    fs::remove_all(x_.Package());
    if (linkInPlace) {
      Plant(staging, Outside() / "folder");
    } else {
      Plant(staging / "terrain", Outside() / "folder");
      Plant(staging / "Earth nav data/victim.txt", Outside() / "victim.txt");
    }
    const auto outside = Contents(Outside());
    EXPECT_EQ(Cli({"generate", WriteJob("job.txt", Job())}), 0) << Said();
    EXPECT_NE(Said().find("Removed the staging folder"), std::string::npos) << Said();
    EXPECT_EQ(Contents(Outside()), outside);
    EXPECT_FALSE(fs::exists(fs::symlink_status(staging)));
  }
}

// The companion packages are every job's; a job that names one is refused before any work.
TEST_F(PackageSafetyTest, TheSharedPackagesNamesAreRefused) {
  const fs::path kept = CustomScenery() / "0VLTexcludes0" / kTileDsf;
  WriteFile(kept, "the exclusions of other jobs");
  for (const char* name : {"0VLTexcludes0", "0VLToverlays0", "0vltexcludes0", "0VLTOVERLAYS0"}) {
    SCOPED_TRACE(name);
    SceneryJob job = Job(name);
    job.CoverWater = true;
    EXPECT_EQ(Cli({"generate", WriteJob("job.txt", job)}), kExitNotRunnable) << Said();
    EXPECT_EQ(LastLine(),
              "Your scenery name must not be 0VLToverlays0 or 0VLTexcludes0: Veltrana keeps the "
              "overlays and exclusions of every job in those packages.  Please choose another "
              "name and try again.");
    EXPECT_EQ(ReadFile(kept), "the exclusions of other jobs");
    EXPECT_EQ(testing::Listing(CustomScenery()), std::vector<std::string>{"0VLTexcludes0"});
  }
}

// The exclusion areas in a tile's exclusion DSF.
std::multiset<std::string> Exclusions(const fs::path& dsf) {
  std::multiset<std::string> areas;
  for (const auto& [name, value] : dsflib::ReadDsfBytes(ReadFile(dsf), dsf.string()).properties) {
    if (name == "sim/exclude_bch") areas.insert(value);
  }
  return areas;
}

// Two jobs over one tile with Cover Water, started together with a slow converter, take turns
// with the tile's exclusion DSF: each adds its area to what the other wrote.
TEST_F(PackageSafetyTest, ConcurrentRunsOnOneTileKeepEveryExclusion) {
  SceneryJob west = x_.Job("-88.9", "-88.5", "33.1", "33.9", 1, 1);
  west.Scenery = "West";
  west.CoverWater = true;
  SceneryJob east = x_.Job("-88.5", "-88.1", "33.1", "33.9", 1, 1);
  east.Scenery = "East";
  east.CoverWater = true;
  const std::string one = WriteJob("west.txt", west);
  const std::string two = WriteJob("east.txt", east);
  const fs::path dsf = CustomScenery() / "0VLTexcludes0" / kTileDsf;
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(CustomScenery() / "0VLTexcludes0");
    const std::vector<std::pair<std::string, std::string>> slow = {
        {"VELTRANA_STANDIN_DELAY_MS", "300"}};
    CliProcess first(dir_.path(), {"generate", one}, slow);
    CliProcess second(dir_.path(), {"generate", two}, slow);
    EXPECT_EQ(first.Wait(), 0) << first.output();
    EXPECT_EQ(second.Wait(), 0) << second.output();
    ASSERT_TRUE(fs::exists(dsf));
    EXPECT_EQ(Exclusions(dsf), (std::multiset<std::string>{
                                   "-88.900000000/33.100000000/-88.500000000/33.900000000",
                                   "-88.500000000/33.100000000/-88.100000000/33.900000000"}));
    EXPECT_EQ(testing::Listing(CustomScenery() / "0VLTexcludes0"),
              std::vector<std::string>{"Earth nav data"});
  }
}

}  // namespace
}  // namespace veltrana
