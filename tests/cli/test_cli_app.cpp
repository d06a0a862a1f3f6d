#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli_app.h"
#include "platform/program_location.h"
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
    fs::create_directories(dir_.path() / "xp" / "Custom Scenery");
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
           "Got the DSF file list\n" +
           PreparedSummary();
  }
  // What prepare prints after the log for the Tupelo job: the area, the 4 × 2 images (rows
  // south to north, columns west to east) and the tile's source.
  std::string PreparedSummary(const std::string& found = "found") const {
    return "Method " + std::string(job_.method == "2" ? "(2) Draped Poly" : "(1) New mesh") +
           ", X-Plane 11, image type PNG, image size 1024\n"
           "Area: west -88.643745000, east -88.423985000, south 33.612474000, north 33.878534000\n"
           "Image grid: 4 columns x 2 rows, image width 0.054940000 degrees, image height "
           "0.133030000 degrees\n"
           "Image Tupelo_1_1.png: west -88.643745000, east -88.588805000, south 33.612474000, "
           "north 33.745504000\n"
           "Image Tupelo_2_1.png: west -88.588805000, east -88.533865000, south 33.612474000, "
           "north 33.745504000\n"
           "Image Tupelo_3_1.png: west -88.533865000, east -88.478925000, south 33.612474000, "
           "north 33.745504000\n"
           "Image Tupelo_4_1.png: west -88.478925000, east -88.423985000, south 33.612474000, "
           "north 33.745504000\n"
           "Image Tupelo_1_2.png: west -88.643745000, east -88.588805000, south 33.745504000, "
           "north 33.878534000\n"
           "Image Tupelo_2_2.png: west -88.588805000, east -88.533865000, south 33.745504000, "
           "north 33.878534000\n"
           "Image Tupelo_3_2.png: west -88.533865000, east -88.478925000, south 33.745504000, "
           "north 33.878534000\n"
           "Image Tupelo_4_2.png: west -88.478925000, east -88.423985000, south 33.745504000, "
           "north 33.878534000\n"
           "Tile 1 +33-089: source " +
           X() + "/" + kInstalledTile + " (" + found + ")\n";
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
  // Worded for the command line, and followed by the field it means.
  EXPECT_EQ(out_.str(),
            "Reading input file job.txt\nInput file read\n"
            "One or more of the fields is empty, please complete the input file before attempting "
            "to generate the scenery files.\n"
            "  Scenery in [Names] (the package's folder name) is empty\n");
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
      "scenery installed and try again.\n"
      "  DSF 1 (+33-089) was not found at " +
      (dir_.path() / "xp" / kInstalledTile).string() + "\n" + PreparedSummary("missing");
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
      "One or more of the DSF files could not be found.  Continuing with Method 2.\n"
      "  DSF 1 (+33-089) was not found at " +
      (dir_.path() / "xp" / kInstalledTile).string() + "\n" + PreparedSummary("missing");
  const std::string out = out_.str();
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

// The job text with each `from` replaced by its `to`; every `from` must be there.
std::string Edited(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no " + from + " in the job");
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST_F(CliTest, PrepareNamesEveryImageByItsNumbersTypeAndNightTexture) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> edits;
    std::string first, last;  // the first and last image lines
  };
  const std::vector<Case> cases = {
      {{{"XImageStart = 1", "XImageStart = 5"}, {"YImageStart = 1", "YImageStart = 7"}},
       "Image Tupelo_5_7.png: west -88.643745000, east -88.588805000, south 33.612474000, north "
       "33.745504000",
       "Image Tupelo_8_8.png: west -88.478925000, east -88.423985000, south 33.745504000, north "
       "33.878534000"},
      {{{"XImageStart = 1", "XImageStart = -2"}, {"ImageType = PNG", "ImageType = DDS"}},
       "Image Tupelo_-2_1.dds: west -88.643745000, east -88.588805000, south 33.612474000, north "
       "33.745504000",
       "Image Tupelo_1_2.dds: west -88.478925000, east -88.423985000, south 33.745504000, north "
       "33.878534000"},
      {{{"LITtextures = no", "LITtextures = yes"}},
       "Image Tupelo_1_1.png (night LIT_Tupelo_1_1.png): west -88.643745000, east "
       "-88.588805000, south 33.612474000, north 33.745504000",
       "Image Tupelo_4_2.png (night LIT_Tupelo_4_2.png): west -88.478925000, east "
       "-88.423985000, south 33.745504000, north 33.878534000"},
      // The coordinates bound the south-western image: the grid extends east and north of it.
      {{{"CoordsType = EA", "CoordsType = SW"},
        {"LonEast = -88.423985", "LonEast = -88.588805"},
        {"LatNorth = 33.878534", "LatNorth = 33.745504"}},
       "Image Tupelo_1_1.png: west -88.643745000, east -88.588805000, south 33.612474000, north "
       "33.745504000",
       "Image Tupelo_4_2.png: west -88.478925000, east -88.423985000, south 33.745504000, north "
       "33.878534000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    WriteFile(dir_.path() / "job.txt", Edited(InputFileText(job_), c.edits));
    EXPECT_EQ(Cli({"prepare", "job.txt"}), 0) << err_.str();
    const std::vector<std::string> images = LinesStartingWith(out_.str(), "Image ");
    ASSERT_EQ(images.size(), 9u) << out_.str();  // the grid line and 8 images
    EXPECT_EQ(images[1], c.first);
    EXPECT_EQ(images[8], c.last);
  }
}

TEST_F(CliTest, PrepareGivesMercatorRowsInMercatorUnits) {
  WriteFile(dir_.path() / "job.txt",
            Edited(InputFileText(job_), {{"ImageryLatitude = 1", "ImageryLatitude = 2"}}));
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 0) << err_.str();
  const std::vector<std::string> images = LinesStartingWith(out_.str(), "Image ");
  ASSERT_EQ(images.size(), 9u) << out_.str();
  EXPECT_TRUE(images[0].ends_with(" Mercator units")) << images[0];
  EXPECT_EQ(images[0].find("0.133030000"), std::string::npos) << images[0];
  // The rows meet at the same latitude, which is not the middle one of linear spacing.
  const std::string southRowNorth = images[1].substr(images[1].rfind("north ") + 6);
  const std::string northRowSouth = images[5].substr(images[5].find("south ") + 6, 12);
  EXPECT_EQ(southRowNorth, northRowSouth);
  EXPECT_NE(southRowNorth, "33.745504000");
  EXPECT_TRUE(images[8].ends_with("north 33.878534000")) << images[8];
}

TEST_F(CliTest, PrepareListsEveryTileWithItsSource) {
  // The area reaches into the next tile to the east, which is not installed.
  WriteFile(dir_.path() / "job.txt",
            Edited(InputFileText(job_), {{"LonEast = -88.423985", "LonEast = -87.5"}}));
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 2);
  const std::vector<std::string> tiles = LinesStartingWith(out_.str(), "Tile ");
  EXPECT_EQ(tiles, (std::vector<std::string>{
                       "Tile 1 +33-089: source " + X() + "/" + kInstalledTile + " (found)",
                       "Tile 2 +33-088: source " + X() +
                           "/Global Scenery/X-Plane 11 Global Scenery/Earth nav "
                           "data/+30-090/+33-088.dsf (missing)"}));
  EXPECT_EQ(LinesStartingWith(out_.str(), "Area: "),
            std::vector<std::string>{"Area: west -88.643745000, east -87.500000000, south "
                                     "33.612474000, north 33.878534000"});
}

TEST_F(CliTest, StartNumberThatIsNotAnIntegerExitsOneWithAnError) {
  job_.xImageStart = "1.5";
  WriteJob();
  EXPECT_EQ(Cli({"prepare", "job.txt"}), 1);
  EXPECT_EQ(out_.str(), "Reading input file job.txt\nInput file read\n");
  EXPECT_EQ(err_.str().rfind("veltrana-cli: ", 0), 0u) << err_.str();
  EXPECT_NE(err_.str().find("1.5"), std::string::npos) << err_.str();
}

TEST_F(CliTest, MissingJobFileOrSomethingElseInItsPlaceExitsOneNamingIt) {
  fs::create_directory(dir_.path() / "folder.txt");
  struct Case {
    std::string path, message;
  };
  const std::vector<Case> cases = {
      {"missing.txt", "veltrana-cli: the input file \"missing.txt\" does not exist\n"},
      {"folder.txt",
       "veltrana-cli: the input file \"folder.txt\" cannot be read: it is a folder\n"},
      {"/dev/zero", "veltrana-cli: the input file \"/dev/zero\" is not a regular file\n"},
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
  // No converter beside the test program; whether 7-Zip is on the PATH depends on the machine,
  // so its lines are left out.
  std::string out;
  for (const std::string& line : LinesStartingWith(out_.str(), "")) {
    if (!line.starts_with("The 7-Zip") && !line.starts_with("  The 7-Zip")) out += line + "\n";
  }
  EXPECT_EQ(out,
            "Reading input file job.txt\nInput file read\n"
            "The DSF converter path is empty, and there is no veltrana-dsftool beside this "
            "program (in " +
                RunningProgramFolder() +
                ")\n"
                "You have left a path blank in the input file.  Please set it in the input file's "
                "[Paths] section or in vltpaths.dat.\n"
                "  The X-Plane folder path (Xplane in [Paths]) is empty\n"
                "  The DSF converter path (DSFTool in [Paths]) is empty\n");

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
      {},           {"--dbg"},   {"--nonsense", "prepare", "job.txt"}, {"fly", "job.txt"},
      {"generate"}, {"prepare"}, {"prepare", "job.txt", "job.txt"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Cli(args), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str().rfind("veltrana-cli: ", 0), 0u) << err_.str();
  }
}

TEST_F(CliTest, PreviewWritesThePictureAloneAndTheSameBytesEachTime) {
  WriteJob();
  EXPECT_EQ(Cli({"preview", "job.txt", "plan.svg"}), 0);
  EXPECT_EQ(err_.str(), "");
  const std::string out = out_.str();
  EXPECT_NE(out.find("+33-089: no new DSF yet"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 28), "Preview written to plan.svg\n");
  const std::string svg = testing::ReadFile(dir_.path() / "plan.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  for (const char* text : {">+33-089</text>", ">Tupelo_1_1.png</text>", ">Tupelo_4_2.png</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  EXPECT_EQ(Cli({"preview", "job.txt", "plan.svg"}), 0);
  EXPECT_EQ(testing::ReadFile(dir_.path() / "plan.svg"), svg);
  // Only the picture: no temporary file beside it, no package.
  EXPECT_EQ(testing::Listing(dir_.path()),
            (std::vector<std::string>{"7za", "job.txt", "plan.svg", "xp"}));
  EXPECT_EQ(testing::Listing(dir_.path() / "xp"),
            (std::vector<std::string>{"Custom Scenery", "Global Scenery"}));
  EXPECT_EQ(testing::Listing(dir_.path() / "xp" / "Custom Scenery"), std::vector<std::string>{});
}

TEST_F(CliTest, PreviewOfBadInputWritesNoPicture) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the start of the error output
  };
  const std::vector<Case> cases = {
      {{"preview", "missing.txt", "plan.svg"},
       1,
       "veltrana-cli: the input file \"missing.txt\" does not exist\n"},
      {{"preview", "job.txt", "no/such/folder/plan.svg"},
       1,
       "veltrana-cli: Cannot create \"no/such/folder/plan.svg\""},
      {{"preview", "job.txt"}, 1, "veltrana-cli: preview takes a job file and an SVG file\n"},
      {{"preview", "bad.txt", "plan.svg"}, 2, ""},
  };
  WriteJob();
  job_.scenery = "";
  WriteFile(dir_.path() / "bad.txt", InputFileText(job_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(Cli(c.args), c.status);
    EXPECT_EQ(err_.str().substr(0, c.err.size()), c.err);
    EXPECT_FALSE(fs::exists(dir_.path() / "plan.svg"));
  }
  // The invalid job's validation message is its only word after the input file.
  EXPECT_EQ(out_.str(),
            "Reading input file bad.txt\nInput file read\n"
            "One or more of the fields is empty, please complete the input file before attempting "
            "to generate the scenery files.\n"
            "  Scenery in [Names] (the package's folder name) is empty\n");
  EXPECT_EQ(err_.str(), "");
}

// The name becomes the package's folder and text of the picture: a control character or a byte
// that is not UTF-8 is refused by validation before anything is written.
TEST_F(CliTest, ASceneryNameThatIsNotPlainTextIsRefusedByPreviewAndGenerate) {
  const std::string message =
      "Your scenery name must be UTF-8 text without control characters (no tab, no line break).  "
      "Please correct it and try again.\n";
  for (const std::string name : {"Tup\x01"
                                 "elo",
                                 "Tup\x1B[2Jelo", "Tup\telo",
                                 "Tup\xFF"
                                 "elo",
                                 "Tup\xC3"
                                 "elo",
                                 "Z\xFCrich"}) {
    SCOPED_TRACE(name);
    job_.scenery = name;
    WriteJob();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"preview", "job.txt", "plan.svg"},
          std::vector<std::string>{"generate", "job.txt"}}) {
      EXPECT_EQ(Cli(args), 2) << args[0];
      const std::string out = out_.str();
      ASSERT_GE(out.size(), message.size());
      EXPECT_EQ(out.substr(out.size() - message.size()), message) << args[0];
      EXPECT_FALSE(fs::exists(dir_.path() / "plan.svg"));
      EXPECT_EQ(testing::Listing(dir_.path() / "xp" / "Custom Scenery"),
                std::vector<std::string>{});
    }
  }
}

// Reads a FIFO to its end on a thread of its own, as a viewer reading the picture would.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& fifo)
      : fd_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("cannot open the FIFO");
    thread_ = std::thread([this] {
      // Blocking from here: the open without a writer must not wait, the reads must.
      fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
          text_.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 && (!text_.empty() || stopped_)) {
          break;  // the writer has closed it
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
          break;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));  // no writer yet
        }
      }
    });
  }
  ~FifoReader() {
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  // What was read once the writer has finished.
  std::string Text() {
    stopped_ = true;
    thread_.join();
    return text_;
  }

 private:
  int fd_;
  std::atomic<bool> stopped_{false};
  std::string text_;
  std::thread thread_;
};

// A device, FIFO or link named as the picture stays what it is: a device or FIFO is written in
// place (as root, renaming over it would have replaced the node itself), a link is followed to
// its target, and what cannot be written is refused with exit 1.
TEST_F(CliTest, PreviewWritesDevicesAndFifosInPlaceAndFollowsLinks) {
  WriteJob();
  ASSERT_EQ(Cli({"preview", "job.txt", "plan.svg"}), 0);
  const std::string svg = testing::ReadFile(dir_.path() / "plan.svg");
  const fs::path here = dir_.path();

  // A FIFO that a viewer reads gets the picture through it.
  ASSERT_EQ(mkfifo((here / "read.svg").c_str(), 0644), 0);
  {
    FifoReader reader(here / "read.svg");
    EXPECT_EQ(Cli({"preview", "job.txt", "read.svg"}), 0) << err_.str();
    EXPECT_EQ(reader.Text(), svg);
  }
  EXPECT_EQ(fs::symlink_status(here / "read.svg").type(), fs::file_type::fifo);

  struct Case {
    std::string name;
    int status;
    std::string err;
    fs::file_type type;  // of the name afterwards, not followed
  };
  std::vector<Case> cases = {
      {"unread.svg", 1,
       "veltrana-cli: Cannot write \"unread.svg\": it is a FIFO that nobody reads\n",
       fs::file_type::fifo},
      {"link-to-unread.svg", 1,
       "veltrana-cli: Cannot write \"link-to-unread.svg\": it is a FIFO that nobody reads\n",
       fs::file_type::symlink},
      {"folder.svg", 1, "veltrana-cli: Cannot write \"folder.svg\": it is a folder\n",
       fs::file_type::directory},
      {"link.svg", 0, "", fs::file_type::symlink},
      {"dangling.svg", 0, "", fs::file_type::symlink},
  };
  ASSERT_EQ(mkfifo((here / "unread.svg").c_str(), 0644), 0);
  fs::create_symlink("unread.svg", here / "link-to-unread.svg");
  fs::create_directory(here / "folder.svg");
  WriteFile(here / "pictures/target.svg", "old picture");
  fs::permissions(here / "pictures/target.svg", fs::perms(0640));
  fs::create_symlink("pictures/target.svg", here / "link.svg");
  fs::create_symlink("pictures/new.svg", here / "dangling.svg");
  // Devices of our own, so that nothing of the system's is touched: null (1, 3) and full (1, 7).
  if (mknod((here / "null.svg").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
      mknod((here / "full.svg").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    cases.push_back({"null.svg", 0, "", fs::file_type::character});
    cases.push_back({"full.svg", 1,
                     "veltrana-cli: Cannot write \"full.svg\": No space left on device\n",
                     fs::file_type::character});
  } else if (geteuid() != 0) {
    // Without the right to make devices, the system's own null device is safe to name: nobody
    // but root could replace it.
    cases.push_back({"/dev/null", 0, "", fs::file_type::character});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cli({"preview", "job.txt", c.name}), c.status);
    EXPECT_EQ(err_.str(), c.err);
    EXPECT_EQ(fs::symlink_status(c.name).type(), c.type);
  }
  EXPECT_EQ(fs::read_symlink(here / "link.svg"), "pictures/target.svg");
  EXPECT_EQ(testing::ReadFile(here / "pictures/target.svg"), svg);
  EXPECT_EQ(fs::status(here / "pictures/target.svg").permissions(), fs::perms(0640));
  EXPECT_EQ(fs::read_symlink(here / "dangling.svg"), "pictures/new.svg");
  EXPECT_EQ(testing::ReadFile(here / "pictures/new.svg"), svg);
  // No temporary file is left anywhere.
  EXPECT_EQ(testing::Listing(here / "pictures"),
            (std::vector<std::string>{"new.svg", "target.svg"}));
  for (const std::string& name : testing::Listing(here))
    EXPECT_EQ(name.find("vlttmp"), std::string::npos) << name;
}

}  // namespace
}  // namespace veltrana
