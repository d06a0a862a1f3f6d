// Ctrl-C on a terminal interrupts the whole foreground process group: the CLI must turn it into
// a cancel request while the tool it is running finishes its conversion undisturbed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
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
// output first holds `trigger`. Returns the output and the exit status (-1 when it did not exit
// normally or the trigger never came). `delayEnv` sets the stand-in converter's delay.
std::pair<std::string, int> InterruptAt(const std::string& folder, std::vector<std::string> args,
                                        const std::string& trigger, int delayMs = 0,
                                        const char* delayEnv = nullptr) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {"no pipe", -1};
  const pid_t pid = fork();
  if (pid < 0) return {"no fork", -1};
  if (pid == 0) {
    setpgid(0, 0);
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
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
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
    if (!interrupted && output.find(trigger) != std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      kill(-pid, SIGINT);
      interrupted = true;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {output, interrupted && WIFEXITED(status) ? WEXITSTATUS(status) : -1};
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
  // Only whole textures are left: no temporary file, and not all 64.
  const fs::path textures = dir.path() / "xp/Custom Scenery/Cut/textures";
  std::size_t written = 0;
  if (fs::exists(textures)) {
    for (const auto& e : fs::directory_iterator(textures)) {
      EXPECT_EQ(e.path().extension(), ".dds") << e.path();
      ++written;
    }
  }
  EXPECT_LT(written, 64u);
}

}  // namespace
}  // namespace veltrana
