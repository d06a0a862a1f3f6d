// Ctrl-C on a terminal interrupts the whole foreground process group: the CLI must turn it into
// a cancel request while the tool it is running finishes its conversion undisturbed, and an
// image import must see it within GDAL's reads. Runs of veltrana-cli side by side on one package
// take turns.
#include <fcntl.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "imagery/image_sources.h"
#include "imagery/imagery_fixture.h"
#include "job/input_file.h"
#include "support/xplane_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::XPlaneFixture;

// Runs veltrana-cli with `args` in `folder` in a process group of its own (as a shell runs a
// foreground job), and sends the whole group SIGINT, as the terminal does, `delayMs` after the
// output first holds `trigger` (never with an empty trigger). Returns the output and the exit
// status (-1 when it did not exit normally or the trigger never came). `delayEnv` sets the
// stand-in converter's delay. A run still going `watchdogSeconds` after the interrupt is killed,
// so that a cancel that goes unseen fails the test instead of holding it up.
std::pair<std::string, int> InterruptAt(const std::string& folder, std::vector<std::string> args,
                                        const std::string& trigger, int delayMs = 0,
                                        const char* delayEnv = nullptr, int watchdogSeconds = 0) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {"no pipe", -1};
  const pid_t pid = fork();
  if (pid < 0) return {"no fork", -1};
  if (pid == 0) {
    setpgid(0, 0);
    dup2(pipeFds[1], STDOUT_FILENO);
    if (delayEnv != nullptr) setenv("VELTRANA_STANDIN_DELAY_MS", delayEnv, 1);
    if (chdir(folder.c_str()) != 0) _exit(99);
    std::vector<char*> argv = {const_cast<char*>(VELTRANA_CLI)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(VELTRANA_CLI, argv.data());
    _exit(98);
  }
  setpgid(pid, pid);
  close(pipeFds[1]);
  std::string output;
  bool interrupted = false;
  std::atomic<bool> ended{false};
  std::thread watchdog;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
    if (!trigger.empty() && !interrupted && output.find(trigger) != std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      kill(-pid, SIGINT);
      interrupted = true;
      if (watchdogSeconds > 0) {
        watchdog = std::thread([&ended, pid, watchdogSeconds] {
          const auto until =
              std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
          while (!ended && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          if (!ended) kill(-pid, SIGKILL);
        });
      }
    }
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ended = true;
  if (watchdog.joinable()) watchdog.join();
  const bool triggered = trigger.empty() || interrupted;
  return {output, triggered && WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(CliInterrupt, CtrlCDuringAConversionCancelsAtTheNextCheck) {
  if (!fs::exists("/usr/bin/7zz")) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  XPlaneFixture x(dir.path() / "X-Plane 11");
  x.AddTile(-89, 33);
  SceneryJob job = x.Job("-88.9", "-88.1", "33.1", "33.9");
  const std::string jobPath = (dir.path() / "job.txt").string();
  WriteInputFile(jobPath, job, x.Paths());

  // 300 ms after the conversion started: the tool is running then.
  const auto [output, status] =
      InterruptAt(dir.str(), {"generate", jobPath}, "Converting original DSF 1", 300, "1500");
  ASSERT_EQ(status, 130) << output;
  EXPECT_NE(output.find("Canceling ...\n"), std::string::npos) << output;
  // The conversion finished (the text was read), and the run stopped before sorting.
  EXPECT_NE(output.find("Finding triangles within DSF 1"), std::string::npos) << output;
  EXPECT_EQ(output.find("Sorting triangles"), std::string::npos) << output;
  EXPECT_EQ(output.find("Done in"), std::string::npos) << output;
  EXPECT_EQ(output.substr(output.size() - 34), "File generation canceled by user!\n");
}

TEST(CliInterrupt, CtrlCDuringAnImageImportStopsBetweenTexturesAndKeepsTheJobFile) {
  TempDir dir;
  const GdalSession gdal;
  const fs::path source = dir.path() / "photo.tif";
  testing::MakeSource(source, testing::Wgs84Recipe({-87.7, -87.3, 33.3, 33.7}, 400, 400));
  SceneryJob job;
  job.Scenery = "Cut";
  job.LonImages = "8";
  job.LatImages = "8";
  job.LonWest = "-87.6";
  job.LonEast = "-87.4";
  job.LatSouth = "33.4";
  job.LatNorth = "33.6";
  job.ImageSize = 2;  // 1024
  fs::create_directories(dir.path() / "xp/Custom Scenery");
  const std::string jobPath = (dir.path() / "job.txt").string();
  WriteInputFile(jobPath, job, {(dir.path() / "xp").string(), VELTRANA_CLI, VELTRANA_CLI});
  const std::string jobBytes = testing::ReadFile(jobPath);

  const auto [output, status] =
      InterruptAt(dir.str(), {"images", jobPath, source.string()}, "Writing 64 textures");
  EXPECT_EQ(status, 130) << output;
  EXPECT_NE(output.find("Canceling ...\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Image import canceled by user: the job file is unchanged."),
            std::string::npos)
      << output;
  EXPECT_EQ(testing::ReadFile(jobPath), jobBytes);
  // The textures written before the cancel went with the staging folder, and the package folder
  // that the import made with them.
  EXPECT_EQ(testing::Listing(dir.path() / "xp/Custom Scenery"), std::vector<std::string>{});
}

// A package "Photo" of 2 × 2 textures of 64 pixels over a small area, made from photo.tif.
struct ImportedPackage {
  explicit ImportedPackage(const fs::path& folder) : root(folder) {
    const GdalSession gdal;
    testing::MakeSource(root / "photo.tif",
                        testing::Wgs84Recipe({-87.7, -87.3, 33.3, 33.7}, 200, 200));
    SceneryJob job;
    job.Scenery = "Photo";
    job.LonImages = "2";
    job.LatImages = "2";
    job.LonWest = "-87.6";
    job.LonEast = "-87.4";
    job.LatSouth = "33.4";
    job.LatNorth = "33.6";
    job.ImageSize = 6;  // 64
    job.ImageType = 0;  // PNG
    fs::create_directories(root / "xp/Custom Scenery");
    WriteInputFile(jobPath(), job, {(root / "xp").string(), VELTRANA_CLI, VELTRANA_CLI});
  }
  std::string jobPath() const { return (root / "job.txt").string(); }
  fs::path package() const { return root / "xp/Custom Scenery/Photo"; }
  std::vector<std::string> Args(const std::string& source) const {
    return {"images", jobPath(), (root / source).string()};
  }
  fs::path root;
};

TEST(CliInterrupt, CtrlCDuringTheSlowReadOfALargeSourceEndsTheImportAndKeepsTheEarlierTextures) {
  TempDir dir;
  ImportedPackage p(dir.path());
  const auto [first, done] = InterruptAt(dir.str(), p.Args("photo.tif"), "");
  ASSERT_EQ(done, 0) << first;
  ASSERT_EQ(testing::FilesUnder(p.package()).size(), 4u) << first;
  const std::map<std::string, std::string> earlier = testing::FilesUnder(p.package());
  const std::string jobBytes = testing::ReadFile(p.jobPath());

  // 100000 × 100000 pixels without overviews, its blocks left unwritten (sparse): GDAL reads
  // tens of thousands of its pixels for every pixel of a texture, for minutes.
  {
    const GdalSession gdal;
    char** options = CSLSetNameValue(nullptr, "SPARSE_OK", "TRUE");
    options = CSLSetNameValue(options, "BIGTIFF", "YES");
    options = CSLSetNameValue(options, "TILED", "YES");
    options = CSLSetNameValue(options, "BLOCKXSIZE", "512");
    options = CSLSetNameValue(options, "BLOCKYSIZE", "512");
    GDALDatasetUniquePtr big(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        (dir.path() / "large.tif").c_str(), 100000, 100000, 3, GDT_Byte, options));
    CSLDestroy(options);
    ASSERT_TRUE(big);
    double geo[6] = {-87.7, 0.4 / 100000, 0, 33.7, 0, -0.4 / 100000};
    big->SetGeoTransform(geo);
    const OGRSpatialReference wgs84 = testing::EpsgSrs(4326);
    big->SetSpatialRef(&wgs84);
  }
  // A cancel unseen until the reads end would take minutes: the watchdog then kills it (-1).
  const auto [output, status] =
      InterruptAt(dir.str(), p.Args("large.tif"), "Writing 4 textures", 300, nullptr, 30);
  ASSERT_EQ(status, 130) << output;
  EXPECT_TRUE(output.ends_with("Image import canceled by user: the job file is unchanged.\n"))
      << output;
  EXPECT_EQ(output.find("Textures written"), std::string::npos) << output;
  EXPECT_EQ(testing::FilesUnder(p.package()), earlier);
  EXPECT_EQ(testing::Listing(p.package()), std::vector<std::string>{"textures"});
  EXPECT_EQ(testing::ReadFile(p.jobPath()), jobBytes);
}

TEST(CliImages, TwoImportsOfOnePackageAtOnceNeverMixTheirTextures) {
  TempDir dir;
  ImportedPackage p(dir.path());
  // Two runs started together: one has the package's lock; the other is refused while it is held,
  // or, if the first has ended by then, makes the textures again after it.
  std::vector<std::string> outputs(2);
  std::vector<int> statuses(2);
  std::vector<std::thread> runs;
  for (int k = 0; k < 2; ++k) {
    runs.emplace_back([&, k] {
      std::tie(outputs[k], statuses[k]) = InterruptAt(dir.str(), p.Args("photo.tif"), "");
    });
  }
  for (std::thread& t : runs) t.join();
  for (int k = 0; k < 2; ++k) {
    const bool refused = outputs[k].find("\" is being written by another run") != std::string::npos;
    EXPECT_EQ(statuses[k], refused ? 2 : 0) << outputs[k];
  }
  EXPECT_TRUE(statuses[0] == 0 || statuses[1] == 0) << outputs[0] << outputs[1];
  const std::map<std::string, std::string> files = testing::FilesUnder(p.package());
  ASSERT_EQ(files.size(), 4u);
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(testing::ReadPng(p.package() / name).width, 64) << name;
  }
  EXPECT_EQ(testing::Listing(p.package()), std::vector<std::string>{"textures"});
}

}  // namespace
}  // namespace veltrana
