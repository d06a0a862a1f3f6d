#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_app.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kInstalledTile =
    "Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf";

struct JobText {
  std::string xplane, dsftool, sevenZip;
  std::string scenery = "Tupelo";
  std::string lonImages = "4";
  std::string xImageStart = "1";
  std::string method = "1";
};

std::string InputFileText(const JobText& j) {
  return "#### Veltrana Input File - v1.5 ####\r\n\r\n"
         "[Paths]\r\nXplane = " +
         j.xplane + "\r\nDSFTool = " + j.dsftool + "\r\n7zip = " + j.sevenZip +
         "\r\n\r\n"
         "[Names]\r\nScenery = " +
         j.scenery +
         "\r\n\r\n"
         "[Images]\r\nLonImages = " +
         j.lonImages + "\r\nLatImages = 2\r\nXImageStart = " + j.xImageStart +
         "\r\nYImageStart = 1\r\nImageSize = 1024\r\nImageType = PNG\r\n\r\n"
         "[LOD]\r\nNearLOD = 0.0\r\nFarLOD = -1.0\r\n\r\n"
         "[InitCoords]\r\nCoordsType = EA\r\nLonWest = -88.643745\r\nLonEast = -88.423985\r\n"
         "LatSouth = 33.612474\r\nLatNorth = 33.878534\r\n\r\n"
         "[Other]\r\nVersion = 11\r\nMethod = " +
         j.method +
         "\r\nImageryLatitude = 1\r\nLayerGroup = taxiways\r\nLayerOffset = -1\r\n"
         "CoverWater = no\r\nLITtextures = no\r\nNewBlock = no\r\nUseOverlays = no\r\n";
}

// A temporary working folder with an X-Plane 11 folder holding the Tupelo tile, a stand-in
// 7-Zip and the converter, and an input file "job.txt" naming them.
class CliTest : public ::testing::Test {
 protected:
  CliTest() : cwd_(dir_.path()) {
    WriteFile(dir_.path() / "xp" / kInstalledTile, "XPLNEDSF");
    WriteFile(dir_.path() / "7za", "");
    job_.xplane = X();
    job_.dsftool = VELTRANA_STANDIN_DSFTOOL;
    job_.sevenZip = (dir_.path() / "7za").string();
  }

  std::string X() const { return (dir_.path() / "xp").string(); }
  void WriteJob() { WriteFile(dir_.path() / "job.txt", InputFileText(job_)); }
  int Cli(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunCli(args, out_, err_);
  }
  std::string PreparedLines() const {
    return "Getting the DSF file list\n"
           "Number of DSF files to process = 1\n"
           "DSF 1 = " +
           X() + "/" + kInstalledTile +
           "\n"
           "Got the DSF file list\n";
  }

  TempDir dir_;
  ScopedWorkingFolder cwd_;
  JobText job_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliTest, PrepareOnAValidJobPrintsTheLogAndExitsZero) {
  WriteJob();
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 0);
  EXPECT_EQ(out_.str(), "Reading input file job.txt\nInput file read\n" + PreparedLines());
  EXPECT_EQ(err_.str(), "");
}

TEST_F(CliTest, DebugOptionsBeforeTheCommandAnnounceTheirModes) {
  WriteJob();
  struct Case {
    std::vector<std::string> options;
    std::string announced;
  };
  const std::vector<Case> cases = {
      {{"--dbg"}, "*** Debug Output Mode ***\n"},
      {{"-dbg"}, "*** Debug Output Mode ***\n"},
      {{"--sid"}, "*** Single Image Debug Mode ***\n"},
      {{"-sid"}, "*** Single Image Debug Mode ***\n"},
      {{"--dbg", "-sid"}, "*** Single Image Debug Mode ***\n*** Debug Output Mode ***\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = c.options;
    args.push_back("prepare");
    args.push_back("job.txt");
    EXPECT_EQ(Cli(args), 0);
    EXPECT_EQ(out_.str(),
              "Reading input file job.txt\nInput file read\n" + c.announced + PreparedLines());
  }
}

TEST_F(CliTest, InvalidJobExitsTwoWithTheValidationMessage) {
  job_.scenery = "";
  WriteJob();
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 2);
  EXPECT_EQ(out_.str(),
            "Reading input file job.txt\nInput file read\n"
            "One or more of the fields is empty, please complete the form before attempting to "
            "the generate the scenery files.\n");
}

TEST_F(CliTest, ImageCountThatIsNotWholeExitsTwo) {
  job_.lonImages = "2.5";
  WriteJob();
  EXPECT_EQ(Cli({"--sid", "prepare", "job.txt"}), 2);
  EXPECT_EQ(out_.str(),
            "Reading input file job.txt\nInput file read\n*** Single Image Debug Mode ***\n"
            "One of the \"number of images\" fields is not a whole number, please correct the "
            "values in these fields and try again.\n");
}

TEST_F(CliTest, MissingSourceTileExitsTwo) {
  fs::remove(dir_.path() / "xp" / kInstalledTile);
  WriteJob();
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 2);
  const std::string out = out_.str();
  const std::string last =
      "One or more of the DSF files could not be found.  Make sure you have the necessary "
      "scenery installed and try again.\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

TEST_F(CliTest, DrapedPolygonsWithAMissingSourceTileExitZero) {
  fs::remove(dir_.path() / "xp" / kInstalledTile);
  job_.method = "2";
  WriteJob();
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 0);
  const std::string last =
      "Got the DSF file list\n"
      "One or more of the DSF files could not be found.  Continuing with Method 2.\n";
  const std::string out = out_.str();
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

TEST_F(CliTest, StartNumberThatIsNotAnIntegerExitsOneWithAnError) {
  job_.xImageStart = "1.5";
  WriteJob();
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 1);
  EXPECT_EQ(out_.str(), "Reading input file job.txt\nInput file read\n");
  EXPECT_EQ(err_.str().rfind("veltrana-cli: ", 0), 0u) << err_.str();
  EXPECT_NE(err_.str().find("1.5"), std::string::npos) << err_.str();
}

TEST_F(CliTest, MissingJobFileOrAFolderInItsPlaceExitsOneNamingIt) {
  fs::create_directory(dir_.path() / "folder.txt");
  struct Case {
    std::string path, message;
  };
  const std::vector<Case> cases = {
      {"missing.txt", "veltrana-cli: the input file \"missing.txt\" does not exist\n"},
      {"folder.txt",
       "veltrana-cli: the input file \"folder.txt\" cannot be read: it is a folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Cli({"prepare", c.path}), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), c.message);
  }
}

TEST_F(CliTest, EmptyToolPathsComeFromThePathsFile) {
  const JobText withPaths = job_;
  job_.xplane = job_.dsftool = job_.sevenZip = "";
  WriteJob();
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 2);
  EXPECT_EQ(out_.str(),
            "Reading input file job.txt\nInput file read\n"
            "You have left a path blank in the input file.  Please select the correct path using "
            "the buttons above.\n");

  WriteFile(dir_.path() / "vltpaths.dat",
            "#### Veltrana Path Settings ####\r\n\r\n[Paths]\r\nXplane = " + withPaths.xplane +
                "\r\nDSFTool = " + withPaths.dsftool + "\r\n7zip = " + withPaths.sevenZip + "\r\n");
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 0);
  EXPECT_EQ(out_.str(), "Reading input file job.txt\nInput file read\n" + PreparedLines());
}

TEST_F(CliTest, PathsInTheJobFileOverrideThePathsFile) {
  WriteFile(dir_.path() / "vltpaths.dat",
            "[Paths]\r\nXplane = /no/such/x-plane\r\nDSFTool = /no/such/dsftool\r\n"
            "7zip = /no/such/7za\r\n");
  WriteJob();
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 0);
  EXPECT_EQ(out_.str(), "Reading input file job.txt\nInput file read\n" + PreparedLines());
}

TEST_F(CliTest, HelpPrintsTheUsage) {
  for (const std::string option : {"--help", "-help", "-h"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(Cli({option}), 0);
    EXPECT_EQ(out_.str().rfind("Usage: veltrana-cli", 0), 0u);
    EXPECT_NE(out_.str().find("prepare"), std::string::npos);
    EXPECT_EQ(err_.str(), "");
  }
}

TEST_F(CliTest, UsageProblemsExitOne) {
  WriteJob();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--dbg"},
      {"--nonsense", "prepare", "job.txt"},
      {"fly", "job.txt"},
      {"generate"},
      {"prepare"},
      {"prepare", "job.txt", "job.txt"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Cli(args), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str().rfind("veltrana-cli: ", 0), 0u) << err_.str();
  }
}

}  // namespace
}  // namespace veltrana
