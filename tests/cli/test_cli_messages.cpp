// What veltrana-cli says when a job cannot run: the fixed message, worded for the command line
// where it speaks of the desktop program's window, and the lines after it that name the field,
// the value and what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_app.h"
#include "job/tool_finder.h"
#include "platform/program_location.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

struct MessageCase {
  const char* name;
  const char* key;  // the line of the demo-like job that is replaced
  const char* line;
  std::vector<std::string> expected;  // consecutive output lines; "@" is the temporary folder
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string JobText(const fs::path& root) {
  return "[Paths]\nXplane = " + (root / "X-Plane 11").string() +
         "\nDSFTool = " VELTRANA_DSFTOOL "\n7zip = " VELTRANA_DSFTOOL
         "\n[Names]\nScenery = Photo\n[Images]\nLonImages = 2\nLatImages = 2\nXImageStart = 1\n"
         "[InitCoords]\nCoordsType = EA\nLonWest = -88.643745\nLonEast = -88.423985\n"
         "LatSouth = 33.612474\nLatNorth = 33.878534\n[Other]\nVersion = 11\n";
}

TEST(CliMessages, EachMessageIsFollowedByWhatIsWrongInCommandLineWords) {
  const std::string programs = RunningProgramFolder();
  const std::vector<MessageCase> cases = {
      {"an empty field",
       "Scenery",
       "Scenery =",
       {"One or more of the fields is empty, please complete the input file before attempting to "
        "generate the scenery files.",
        "  Scenery in [Names] (the package's folder name) is empty"}},
      {"a decimal comma",
       "LonWest",
       "LonWest = -88,743",
       {"Your longitudes are incorrectly input.  Please correct them and try again.",
        "  LonWest = -88,743: a comma where a period is needed",
        "  LonWest is read as 0, east of LonEast = -88.423985"}},
      {"no converter named and none beside the program",
       "DSFTool",
       "DSFTool =",
       {"The DSF converter path is empty, and there is no veltrana-dsftool beside this program "
        "(in " +
            programs + ")",
        "You have left a path blank in the input file.  Please set it in the input file's [Paths] "
        "section or in vltpaths.dat.",
        "  The DSF converter path (DSFTool in [Paths]) is empty"}},
      {"a path not chosen",
       "DSFTool",
       "DSFTool = Not Found",
       {"You have not selected at least one of the program paths.  Please set it in the input "
        "file's [Paths] section or in vltpaths.dat.",
        "  The DSF converter path (DSFTool in [Paths]) is \"Not Found\""}},
      {"a missing tile",
       "XImageStart",
       "XImageStart = 1",
       {"One or more of the DSF files could not be found.  Make sure you have the necessary "
        "scenery installed and try again.",
        "  DSF 1 (+33-089) was not found at @/X-Plane 11/Global Scenery/X-Plane 11 Global "
        "Scenery/Earth nav data/+30-090/+33-089.dsf"}},
      {"an error in the run",
       "XImageStart",
       "XImageStart = 1.5",
       {"An error occurred! The next line says what went wrong."}},
  };
  for (const MessageCase& c : cases) {
    const testing::TempDir dir;
    const testing::ScopedWorkingFolder cwd(dir.path());
    fs::create_directories(dir.path() / "X-Plane 11/Custom Scenery");
    std::string job = JobText(dir.path());
    const std::size_t at = job.find(std::string(c.key) + " =");
    job.replace(at, job.find('\n', at) - at, c.line);
    testing::WriteFile(dir.path() / "job.txt", job);
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli({"--no-scenery-packs", "generate", "job.txt"}, out, err);
    EXPECT_NE(status, 0) << c.name;
    const std::vector<std::string> lines = Lines(out.str());
    std::vector<std::string> expected;
    for (std::string line : c.expected) {
      if (const std::size_t p = line.find('@'); p != std::string::npos) {
        line.replace(p, 1, dir.str());
      }
      expected.push_back(line);
    }
    bool found = false;
    for (std::size_t i = 0; i + expected.size() <= lines.size() && !found; ++i) {
      found = std::equal(expected.begin(), expected.end(), lines.begin() + static_cast<long>(i));
    }
    EXPECT_TRUE(found) << c.name << "\n" << out.str();
    for (const char* window : {"the form", "buttons above", "See Messages", "Veltrana/Paths"}) {
      EXPECT_EQ(out.str().find(window), std::string::npos) << c.name << ": " << window;
    }
  }
}

}  // namespace
}  // namespace veltrana
