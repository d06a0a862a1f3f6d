// Runs that fail must never look like success: the exit status and the last lines of the log tell,
// through veltrana-cli as a user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_app.h"
#include "dsflib/converter_files.h"
#include "job/input_file.h"
#include "platform/file_lock.h"
#include "support/cli_process.h"
#include "support/xplane_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;
using testing::XPlaneFixture;

class CliFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
    x_.AddTile(-89, 33);
  }
  // Writes a job over part of the tile under `name`; returns the name.
  std::string WriteJob(const std::string& name, const SceneryJob& job,
                       const ToolPaths& paths) const {
    WriteInputFile((dir_.path() / name).string(), job, paths);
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
  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string SevenZipScript(const std::string& body) const {
    return testing::WriteScript(dir_.path() / "7z-standin", body);
  }
  fs::path Dsf(const std::string& scenery = "Demo") const {
    return x_.root / "Custom Scenery" / scenery / "Earth nav data/+30-090/+33-089.dsf";
  }

  TempDir dir_;
  ScopedWorkingFolder cwd_{dir_.path()};
  XPlaneFixture x_{dir_.path() / "X-Plane 11"};
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliFailureTest, AFailedTileExitsThreeAndSaysWhyAfterDoneIn) {
  struct Case {
    const char* name;
    const char* variable;  // a stand-in converter switch, or nullptr
    const char* value;
    const char* sevenZip;  // a 7-Zip script body, or nullptr for the real one
    const char* why;
  };
  for (const Case& c :
       {Case{"converter fails", "VELTRANA_STANDIN_FAIL", "-text2dsf", nullptr,
             "its new DSF was not written: the converter exited with status 3"},
        Case{"converter crashes", "VELTRANA_STANDIN_CRASH", "-text2dsf", nullptr,
             "its new DSF was not written: the converter exited with status 134"},
        Case{"source text cut short", "VELTRANA_STANDIN_CUT", "90:-dsf2text", nullptr,
             "could not be converted to text: the converter exited with status 0, but its text "
             "does not end with the line \"# Result code: 0\""},
        Case{"7-Zip fails (a full disk)", nullptr, nullptr, "exit 2",
             "its new DSF was not written: 7-Zip exited with status 2"},
        Case{"7-Zip writes a broken archive", nullptr, nullptr,
             "printf '7z\\274\\257\\047\\034' > \"$3\"",
             "its new DSF was not written: 7-Zip exited with status 0, but its archive is not "
             "sound: "}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(x_.Package());
    ToolPaths paths = x_.Paths();
    if (c.sevenZip != nullptr) paths.SevenZipPath = SevenZipScript(c.sevenZip);
    const std::string job = WriteJob("job.txt", Job(), paths);
    std::unique_ptr<ScopedEnv> env;
    if (c.variable != nullptr) env = std::make_unique<ScopedEnv>(c.variable, c.value);
    EXPECT_EQ(Cli({"generate", job}), kExitFinishedWithErrors) << out_.str() << err_.str();
    const auto lines = OutLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.end()[-3].rfind("Done in ", 0), 0u) << out_.str();
    EXPECT_EQ(lines.end()[-2].rfind("Finished with errors: DSF 1 (+33-089): ", 0), 0u);
    EXPECT_NE(lines.end()[-2].find(c.why), std::string::npos) << lines.end()[-2];
    EXPECT_NE(lines.end()[-2].find("is left as it was before this run"), std::string::npos)
        << lines.end()[-2];
    EXPECT_FALSE(fs::exists(Dsf()));
  }
}

TEST_F(CliFailureTest, JobsThatWouldHaveRunWronglyAreRefusedWithExitTwo) {
  struct Case {
    const char* name;
    void (*change)(SceneryJob&);
    const char* message;
  };
  for (const Case& c : {
           Case{"a level of detail that is not a number", [](SceneryJob& j) { j.NearLOD = "abc"; },
                "The \"NearLOD\" field is not a number (\"abc\").  Please correct it and try "
                "again."},
           Case{"trailing garbage after a longitude",
                [](SceneryJob& j) { j.LonEast = "-88.42398x5"; },
                "The \"LonEast\" field is not a number (\"-88.42398x5\").  Please correct it and "
                "try again."},
           Case{"image numbers past 32 bits", [](SceneryJob& j) { j.XImageStart = "2147483647"; },
                "The column numbers run past 2147483647 (\"XImageStart\" 2147483647 with "
                "\"LonImages\" 2).  Please correct them and try again."},
           Case{"a scenery name of a dot", [](SceneryJob& j) { j.Scenery = "."; },
                "Your scenery name must be a folder name inside Custom Scenery (no drive, no "
                "leading \"\\\" or \"/\", no \"..\" part).  Please correct it and try again."},
       }) {
    SCOPED_TRACE(c.name);
    SceneryJob job = Job();
    c.change(job);
    EXPECT_EQ(Cli({"generate", WriteJob("job.txt", job, x_.Paths())}), kExitNotRunnable);
    EXPECT_EQ(OutLines().back(), c.message);
    EXPECT_FALSE(fs::exists(x_.root / "Custom Scenery" / "Demo"));
  }
}

TEST_F(CliFailureTest, ABatchSumsUpItsJobsAndExitsWithTheWorstStatus) {
  const ToolPaths paths = x_.Paths();
  SceneryJob unnamed = Job();
  unnamed.Scenery.clear();
  ToolPaths failingPack = paths;
  failingPack.SevenZipPath = SevenZipScript("exit 2");
  WriteFile(dir_.path() / "list.txt",
            WriteJob("one.txt", Job("One"), paths) + "\n" + WriteJob("two.txt", unnamed, paths) +
                "\n" + WriteJob("three.txt", Job("Three"), failingPack) + "\nmissing.txt\n");
  EXPECT_EQ(Cli({"batch", "list.txt"}), kExitNotRunnable) << out_.str();
  const auto lines = OutLines();
  EXPECT_EQ(lines.back(), "Batch summary: 1 done, 2 invalid, 1 failed, 0 cancelled");
  EXPECT_NE(out_.str().find("  The input file \"missing.txt\" does not exist; its job is read as "
                            "empty.\n"),
            std::string::npos)
      << out_.str();
  EXPECT_TRUE(fs::exists(Dsf("One")));
  EXPECT_FALSE(fs::exists(Dsf("Three")));
}

TEST_F(CliFailureTest, TwoRunsOnOneTileStartedTogetherBothSucceed) {
  const std::string one = WriteJob("one.txt", Job("One"), x_.Paths());
  const std::string two = WriteJob("two.txt", Job("Two"), x_.Paths());
  const std::vector<std::pair<std::string, std::string>> slow = {
      {"VELTRANA_STANDIN_DELAY_MS", "400"}};
  CliProcess first(dir_.path(), {"generate", one}, slow);
  CliProcess second(dir_.path(), {"generate", two}, slow);
  EXPECT_EQ(first.Wait(), 0) << first.output();
  EXPECT_EQ(second.Wait(), 0) << second.output();
  for (const CliProcess* run : {&first, &second}) {
    EXPECT_NE(run->output().find("Mesh check for DSF 1: the new terrain covers the same area as "
                                 "the source (1.000000000 square degrees)"),
              std::string::npos)
        << run->output();
  }
  EXPECT_TRUE(fs::exists(Dsf("One")));
  EXPECT_TRUE(fs::exists(Dsf("Two")));
}

TEST_F(CliFailureTest, ASecondRunOnTheSamePackageRefusesAtOnce) {
  const std::string job = WriteJob("job.txt", Job(), x_.Paths());
  CliProcess first(dir_.path(), {"generate", job}, {{"VELTRANA_STANDIN_DELAY_MS", "1500"}});
  ASSERT_TRUE(first.ReadUntil("Converting original DSF 1")) << first.output();
  EXPECT_EQ(Cli({"generate", job}), kExitNotRunnable);
  EXPECT_EQ(OutLines().back(), "The scenery package \"" + x_.Package().string() +
                                   "\" is being written by another run (process " +
                                   std::to_string(first.pid()) +
                                   ").  Wait until it has ended and try again.");
  EXPECT_EQ(first.Wait(), 0) << first.output();
  EXPECT_TRUE(fs::exists(Dsf()));
  // Once the first has ended, the package is free again.
  EXPECT_EQ(Cli({"generate", job}), 0) << out_.str();
}

TEST_F(CliFailureTest, CtrlCDuringTheTerrainFilesOfALargeGridStopsBetweenTwoFiles) {
  const std::string job = WriteJob("job.txt", Job("Large", 300), x_.Paths());
  CliProcess run(dir_.path(), {"generate", job});
  ASSERT_TRUE(run.ReadUntil("Writing TER files")) << run.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.Interrupt();
  EXPECT_EQ(run.Wait(), kExitCancelled) << run.output();
  // The terrain files written so far were staged and went with the staging folder.
  EXPECT_EQ(testing::Listing(x_.root / "Custom Scenery/Large"), std::vector<std::string>{});
  EXPECT_EQ(run.output().find("Converting original DSF"), std::string::npos) << run.output();
  EXPECT_NE(run.output().find("The run was canceled.  The package \"" +
                              (x_.root / "Custom Scenery/Large").string() +
                              "\" is left as it was before this run: nothing it wrote was moved "
                              "into place.\n"),
            std::string::npos)
      << run.output();
  EXPECT_EQ(run.output().substr(run.output().size() - 34), "File generation canceled by user!\n");
}

TEST_F(CliFailureTest, CtrlCAtTheVeryStartCancelsTheRunBeforeItWritesAnything) {
  const std::string job = WriteJob("job.txt", Job(), x_.Paths());
  CliProcess run(dir_.path(), {"generate", job});
  // The program holds Ctrl-C back before it logs its first line: the earliest a request can
  // reach the run.
  ASSERT_TRUE(run.ReadUntil("Reading input file")) << run.output();
  run.Interrupt();
  EXPECT_EQ(run.Wait(), kExitCancelled) << run.output();
  EXPECT_EQ(run.output().find("Done in"), std::string::npos) << run.output();
  EXPECT_EQ(run.output().substr(run.output().size() - 34), "File generation canceled by user!\n");
  // However far the run got before it saw the request (on a busy machine it may have started on
  // the package), nothing of it is left.
  EXPECT_TRUE(!fs::exists(x_.Package()) || testing::Listing(x_.Package()).empty());
}

// SIGTERM (`timeout`, a service manager) and SIGHUP (the terminal closing) cancel as Ctrl-C does:
// the run's temporary folder, the staging folder and the package lock all go.
TEST_F(CliFailureTest, SigtermAndSighupCancelTheRunAndLeaveNothingBehind) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path temp = dir_.path() / ("tmp" + std::to_string(signal));
    fs::create_directories(temp);
    const std::string job = WriteJob("job.txt", Job(), x_.Paths());
    CliProcess run(dir_.path(), {"generate", job},
                   {{"VELTRANA_STANDIN_DELAY_MS", "300"}, {"TMPDIR", temp.string()}});
    ASSERT_TRUE(run.ReadUntil("Converting original DSF 1")) << run.output();
    run.Signal(signal);
    EXPECT_EQ(run.Wait(), kExitCancelled) << run.output();
    EXPECT_EQ(run.output().find("Done in"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().substr(run.output().size() - 34), "File generation canceled by user!\n");
    EXPECT_EQ(testing::Listing(temp), std::vector<std::string>{});
    EXPECT_EQ(testing::Listing(x_.Package()), std::vector<std::string>{});
  }
}

// Every file of a package by its path inside it, with its bytes; the lock is left out.
std::map<std::string, std::string> Snapshot(const fs::path& package) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(package)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), package).generic_string();
    if (name == "veltrana-package.lock") continue;
    files[name] = ReadFile(entry.path());
  }
  return files;
}

// A rerun replaces the package only when every tile has succeeded; one that fails, is cancelled
// or is killed leaves the previous package exactly as it was, and the next run clears up after a
// killed one.
TEST_F(CliFailureTest, ARerunReplacesThePackageOnlyWhenItHasWhollySucceeded) {
  const std::string first = WriteJob("first.txt", Job(), x_.Paths());
  const std::string rerun = WriteJob("rerun.txt", Job("Demo", 3), x_.Paths());
  enum class Ending { Fails, CtrlC, Killed };
  struct Case {
    const char* name;
    Ending ending;
    int status;
    const char* log;  // a line the run logs
  };
  for (const Case& c :
       {Case{"a failed conversion", Ending::Fails, kExitFinishedWithErrors,
             "is left as it was before this run: nothing it wrote was moved into place."},
        Case{"Ctrl-C during the conversion", Ending::CtrlC, kExitCancelled,
             "The run was canceled.  The package"},
        Case{"a killed run", Ending::Killed, -1, ""}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(x_.Package());
    ASSERT_EQ(Cli({"generate", first}), 0) << out_.str();
    const auto before = Snapshot(x_.Package());
    ASSERT_EQ(before.count("terrain/Demo_2_2.ter"), 1u);
    std::vector<std::pair<std::string, std::string>> env = {{"VELTRANA_STANDIN_DELAY_MS", "300"}};
    if (c.ending == Ending::Fails) env.push_back({"VELTRANA_STANDIN_FAIL", "-text2dsf"});
    CliProcess run(dir_.path(), {"generate", rerun}, env);
    if (c.ending != Ending::Fails) {
      ASSERT_TRUE(run.ReadUntil("Converting new DSF 1")) << run.output();
      if (c.ending == Ending::CtrlC) {
        run.Interrupt();
      } else {
        kill(run.pid(), SIGKILL);
      }
    }
    EXPECT_EQ(run.Wait(), c.status) << run.output();
    EXPECT_NE(run.output().find(c.log), std::string::npos) << run.output();
    EXPECT_EQ(Snapshot(x_.Package()).size() - before.size(),
              c.ending == Ending::Killed ? Snapshot(x_.Package() / "veltrana-staging").size() : 0u);
    for (const auto& [name, bytes] : before) {
      EXPECT_EQ(ReadFile(x_.Package() / name), bytes) << name;
    }
    EXPECT_EQ(fs::exists(x_.Package() / "veltrana-staging"), c.ending == Ending::Killed);

    // The next run replaces the package, leaving nothing of the earlier ones behind.
    ASSERT_EQ(Cli({"generate", rerun}), 0) << out_.str();
    EXPECT_EQ(out_.str().find("Removed the staging folder") != std::string::npos,
              c.ending == Ending::Killed)
        << out_.str();
    const auto after = Snapshot(x_.Package());
    EXPECT_EQ(after.count("terrain/Demo_3_3.ter"), 1u);
    EXPECT_FALSE(fs::exists(x_.Package() / "veltrana-staging"));
    EXPECT_NE(after.at("Earth nav data/+30-090/+33-089.dsf"),
              before.at("Earth nav data/+30-090/+33-089.dsf"));
  }
}

// The terrain definitions of a DSF of the package, read with the project's own DSF library.
std::vector<std::string> TerrainDefs(const fs::path& dsf) {
  return dsflib::ReadDsfBytes(ReadFile(dsf), dsf.string()).terrainDefs;
}

// Blocks added with NewBlock build on the package's own DSF: every file of the earlier blocks
// stays, and the DSF names only files that are there.
TEST_F(CliFailureTest, BlocksAddedWithNewBlockKeepTheEarlierBlocksFiles) {
  struct Block {
    const char* west;
    const char* east;
    const char* south;
    const char* north;
    const char* xStart;
  };
  const Block blocks[] = {{"-88.9", "-88.5", "33.1", "33.5", "1"},
                          {"-88.5", "-88.1", "33.1", "33.5", "3"},
                          {"-88.9", "-88.1", "33.5", "33.9", "5"}};
  std::set<std::string> written;
  for (std::size_t k = 0; k < std::size(blocks); ++k) {
    SCOPED_TRACE(k + 1);
    const Block& b = blocks[k];
    SceneryJob job = x_.Job(b.west, b.east, b.south, b.north, 2, 2);
    job.XImageStart = b.xStart;
    job.NewBlock = k > 0;
    ASSERT_EQ(Cli({"generate", WriteJob("block.txt", job, x_.Paths())}), 0) << out_.str();
    EXPECT_EQ(out_.str().find("Removed "), std::string::npos) << out_.str();
    for (const std::string& name : testing::Listing(x_.Package() / "terrain")) written.insert(name);
    EXPECT_EQ(written.size(), 4 * (k + 1));
    const std::vector<std::string> defs = TerrainDefs(Dsf());
    std::set<std::string> named;
    for (const std::string& def : defs) {
      if (def.rfind("terrain/Demo_", 0) != 0) continue;  // the installed mesh's own terrain
      named.insert(def.substr(8));
      EXPECT_TRUE(fs::exists(x_.Package() / def)) << def;
    }
    EXPECT_EQ(named, written);
    const std::string manifest = ReadFile(x_.Package() / "veltrana-package.txt");
    for (const std::string& name : written) {
      EXPECT_NE(manifest.find("terrain/" + name), std::string::npos) << name;
    }
  }
}

// A folder of another program's package is never written into, not even for the lock.
TEST_F(CliFailureTest, AnotherProgramsPackageIsRefusedAndLeftAlone) {
  const fs::path airport = x_.root / "Custom Scenery/KTUP Tupelo Regional";
  const fs::path dsf = airport / "Earth nav data/+30-090/+33-089.dsf";
  WriteFile(dsf, dsflib::TextToDsfBytes("I\n800\nDSF2TEXT\n\nPROPERTY sim/west -89\n"
                                        "PROPERTY sim/east -88\nPROPERTY sim/north 34\n"
                                        "PROPERTY sim/south 33\nPROPERTY sim/overlay 1\n"
                                        "PROPERTY sim/creation_agent WorldEditor\n"
                                        "# Result code: 0\n",
                                        (dir_.path() / "airport.txt").string()));
  WriteFile(airport / "Earth nav data/apt.dat", "I\n1000 Version\n");
  const auto before = Snapshot(airport);
  EXPECT_EQ(Cli({"generate", WriteJob("job.txt", Job("KTUP Tupelo Regional"), x_.Paths())}),
            kExitNotRunnable);
  EXPECT_EQ(OutLines().back(),
            "The scenery package \"" + airport.string() + "\" holds \"" + dsf.string() +
                "\", a DSF that Veltrana did not write (its creation agent is \"WorldEditor\")."
                "  Veltrana writes only into packages of its own: choose another scenery name "
                "and try again.");
  EXPECT_EQ(Snapshot(airport), before);
  EXPECT_EQ(testing::Listing(airport), std::vector<std::string>{"Earth nav data"});

  // A folder with only the textures of an image import is the program's own to fill.
  WriteFile(x_.Package() / "textures/Demo_1_1.png", "an image");
  EXPECT_EQ(Cli({"generate", WriteJob("job.txt", Job(), x_.Paths())}), 0) << out_.str();
  EXPECT_EQ(ReadFile(x_.Package() / "textures/Demo_1_1.png"), "an image");
}

// The X-Plane folder is checked before any work, for both methods.
TEST_F(CliFailureTest, AnXPlaneFolderWithoutCustomSceneryIsRefusedBeforeAnyWork) {
  for (const PlacementMethod method : {PlacementMethod::NewMesh, PlacementMethod::DrapedPoly}) {
    SCOPED_TRACE(static_cast<int>(method));
    SceneryJob job = Job();
    job.Method = method;
    ToolPaths paths = x_.Paths();
    paths.XPlanePath = (x_.root / "Custom Scenery").string();
    EXPECT_EQ(Cli({"generate", WriteJob("job.txt", job, paths)}), kExitNotRunnable);
    EXPECT_EQ(OutLines().back(), "Your X-Plane folder \"" + paths.XPlanePath +
                                     "\" is a Custom Scenery folder itself.  Please choose the "
                                     "folder above it, where X-Plane is installed, and try again.");
    EXPECT_EQ(out_.str().find("Please send this log"), std::string::npos);
    EXPECT_EQ(testing::Listing(x_.root / "Custom Scenery"), std::vector<std::string>{});
  }
}

// Waits for the run, killing it when it has not ended after two minutes, so that a run that
// hangs fails the test instead of stopping the suite.
int WaitOrKill(CliProcess& run) {
  std::atomic<bool> ended{false};
  std::thread watchdog([&] {
    for (int tenth = 0; tenth < 1200 && !ended; ++tenth)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended) kill(-run.pid(), SIGKILL);
  });
  const int status = run.Wait();
  ended = true;
  watchdog.join();
  return status;
}

// The package is written and in place, but X-Plane will not load it until it is listed: the run
// ends with errors and its last lines say what to add by hand, whatever stood in the way.
TEST_F(CliFailureTest, AScenery_packsIniThatCannotBeUpdatedEndsTheRunWithErrors) {
  const fs::path ini = x_.root / "Custom Scenery/scenery_packs.ini";
  const std::string listed =
      "I\n1000 Version\nSCENERY\n\nSCENERY_PACK *GLOBAL_AIRPORTS*\nSCENERY_PACK Custom "
      "Scenery/Ortho/\n";
  const std::string general =
      "  SCENERY_PACK Custom Scenery/Demo/  below every overlay package, above any other base "
      "mesh of its tiles (else after the last line)";
  struct Case {
    const char* what;
    bool (*make)(const fs::path& ini, const std::string& listed);
    fs::file_type type;
    std::string why;
    std::string line;  // the line to add, with its place
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const fs::path& p, const std::string&) { return mkfifo(p.c_str(), 0644) == 0; },
       fs::file_type::fifo,
       "\"" + ini.string() + "\" is not a regular file: it is a FIFO (named pipe)", general},
      {"a folder", [](const fs::path& p, const std::string&) { return fs::create_directory(p); },
       fs::file_type::directory, "\"" + ini.string() + "\" is not a regular file: it is a folder",
       general},
      {"a backup that cannot be written",
       [](const fs::path& p, const std::string& text) {
         WriteFile(p, text);
         return fs::create_directory(p.string() + ".bak");
       },
       fs::file_type::regular, "Cannot write \"" + ini.string() + ".bak\": ",
       "  SCENERY_PACK Custom Scenery/Demo/  at the end of the file"},
  };
  const std::string job = WriteJob("job.txt", Job(), x_.Paths());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(ini);
    fs::remove_all(ini.string() + ".bak");
    ASSERT_TRUE(c.make(ini, listed));
    CliProcess run(dir_.path(), {"generate", job});
    EXPECT_EQ(WaitOrKill(run), kExitFinishedWithErrors) << run.output();
    const std::string& out = run.output();
    EXPECT_NE(out.find("scenery_packs.ini could not be updated: " + c.why), std::string::npos)
        << out;
    const std::string closing =
        "Finished with errors: scenery_packs.ini could not be updated.  The package \"" +
        x_.Package().string() + "\" is in place; add these lines to \"" + ini.string() +
        "\" by hand:\n" + c.line + "\n-------------------------------------\n";
    ASSERT_GE(out.size(), closing.size());
    EXPECT_EQ(out.substr(out.size() - closing.size()), closing) << out;
    EXPECT_TRUE(fs::exists(Dsf()));
    EXPECT_EQ(fs::symlink_status(ini).type(), c.type);
    if (c.type == fs::file_type::regular) {
      EXPECT_EQ(ReadFile(ini), listed);
    }
  }
}

}  // namespace
}  // namespace veltrana
