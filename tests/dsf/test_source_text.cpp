#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "base/errors.h"
#include "dsf/source_text.h"
#include "platform/process_runner.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadFile;
using testing::RunFixture;
using testing::ScopedEnv;
using testing::ScopedWorkingFolder;
using testing::TempDir;
using testing::WriteFile;

// Gives the first program found, or an empty string when there is none; the tests that need real
// unpacking then skip themselves.
std::string SevenZip() {
  for (const char* candidate : {"/usr/bin/7zz", "/usr/bin/7za", "/usr/bin/7z"}) {
    if (fs::exists(candidate)) return candidate;
  }
  return {};
}

const std::string kText = "I\n800\nDSF2TEXT\nPROPERTY sim/west -89\n# Result code: 0\n";

// A run whose one tile's source is `dsf`, converted by the stand-in converter.
struct SourceFixture : RunFixture {
  // Flags is static because it is called for the base class, before this object exists. Tool paths
  // and flags must be ready at that point, while the tile's names can be filled in afterwards.
  explicit SourceFixture(const fs::path& dsf, bool debug = false)
      : RunFixture({0, 10, 0, 10}, {}, Flags(debug),
                   ToolPaths{"", VELTRANA_STANDIN_DSFTOOL, SevenZip()}) {
    run.tiles[0].DsfPath = dsf.string();
    run.tiles[0].TileFileName = "+33-089";
  }
  static RunFlags Flags(bool debug) {
    RunFlags flags;
    flags.DebugOutputMode = debug;
    return flags;
  }
};

TEST(PrepareSourceText, TextGoesToTheRunsFolderAndNothingBesideTheSource) {
  TempDir dir;
  const fs::path dsf = dir.path() / "scenery" / "+33-089.dsf";
  WriteFile(dsf, "XPLNEDSF" + kText);
  WriteFile(dsf.string() + ".elevation.raw", "raster");  // the stand-in copies it as the raster
  // The listing is taken before the run, so that anything written beside the source shows as a
  // difference.
  const auto before = Listing(dsf.parent_path());
  SourceFixture f(dsf);
  f.run.paths.SevenZipPath = "/nonexistent/7zz";  // would throw if it were started
  PrepareSourceText(f.run);
  ASSERT_FALSE(f.run.SourceFolder.empty());
  EXPECT_EQ(f.run.SourceTextPath, (fs::path(f.run.SourceFolder) / "+33-089.dsf.txt").string());
  // The raster is found under the text's own name plus a suffix, so both must land in the same
  // folder.
  EXPECT_EQ(ReadFile(f.run.SourceTextPath + ".elevation.raw"), "raster");
  ReadSourceText(f.run);
  EXPECT_EQ(f.run.DsfTextLines.size(), 5u);
  EXPECT_EQ(f.run.DsfTextLines.Line(3), "PROPERTY sim/west -89");
  EXPECT_FALSE(fs::exists(f.run.SourceTextPath));  // removed once read outside debug mode
  EXPECT_EQ(Listing(dsf.parent_path()), before);
  EXPECT_EQ(f.report.Texts(),
            (std::vector<std::string>{"Converting original DSF 1", "Reading DSF 1"}));

  // The name is copied because LeaveSourceFolder clears the field, and the test still has to look
  // for the folder.
  const std::string folder = f.run.SourceFolder;
  LeaveSourceFolder(f.run);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(f.run.SourceFolder.empty());
}

TEST(PrepareSourceText, PackedDsfIsUnpackedIntoTheRunsFolderAndNeverTouched) {
  const std::string sevenZip = SevenZip();
  if (sevenZip.empty()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  const fs::path plain = dir.path() / "work" / "+33-089.dsf";
  WriteFile(plain, "XPLNEDSF" + kText);
  const fs::path archive = dir.path() / "work" / "packed.7z";
  ASSERT_EQ(RunProcess(sevenZip, {"a", "-bd", "-bso0", archive.string(), plain.string()}), 0);

  const fs::path scenery = dir.path() / "Earth nav data" / "+30-090";
  fs::create_directories(scenery);
  const fs::path installed = scenery / "+33-089.dsf";
  // The archive is installed under a .dsf name, so only its content shows that it is packed.
  fs::copy_file(archive, installed);
  const std::string packedBytes = ReadFile(installed);
  // The time is kept as well as the bytes, since rewriting the file with equal content would
  // change only the time.
  const auto modified = fs::last_write_time(installed);

  SourceFixture f(installed);
  PrepareSourceText(f.run);
  ReadSourceText(f.run);
  EXPECT_EQ(f.run.DsfTextLines.Line(3), "PROPERTY sim/west -89");
  EXPECT_EQ(ReadFile(installed), packedBytes);
  EXPECT_EQ(fs::last_write_time(installed), modified);
  EXPECT_EQ(Listing(scenery), std::vector<std::string>{"+33-089.dsf"});
}

TEST(PrepareSourceText, DebugModeKeepsTheTextInTheWorkingFolderAndReusesItWhileCurrent) {
  TempDir dir;
  fs::create_directories(dir.path() / "work");
  ScopedWorkingFolder cwd(dir.path() / "work");
  const fs::path dsf = dir.path() / "scenery" / "+33-089.dsf";
  WriteFile(dsf, "XPLNEDSF" + kText);
  // An hour's distance makes the text written by the first run clearly newer than its DSF.
  fs::last_write_time(dsf, fs::file_time_type::clock::now() - std::chrono::hours(1));

  SourceFixture first(dsf, /*debug=*/true);
  PrepareSourceText(first.run);
  ReadSourceText(first.run);
  // Debug mode makes no folder for the run. The text path is a bare file name, which works only
  // while the working folder stays the same.
  EXPECT_TRUE(first.run.SourceFolder.empty());
  EXPECT_EQ(first.run.SourceTextPath, "+33-089.dsf.txt");
  EXPECT_EQ(ReadFile(dir.path() / "work" / "+33-089.dsf.txt"), kText);
  EXPECT_EQ(Listing(dsf.parent_path()), std::vector<std::string>{"+33-089.dsf"});

  // A complete text newer than its DSF is reused: no tool may run.
  SourceFixture again(dsf, /*debug=*/true);
  // Starting this converter would fail, so success shows that none was started.
  again.run.paths.DSFToolPath = "/nonexistent/DSFTool";
  PrepareSourceText(again.run);
  EXPECT_EQ(again.report.Texts(),
            std::vector<std::string>{"Reusing the source text +33-089.dsf.txt of DSF 1: it is "
                                     "complete and newer than " +
                                     dsf.string()});

  // An incomplete one, or one older than its DSF, is converted again.
  for (const bool older : {false, true}) {
    WriteFile(dir.path() / "work" / "+33-089.dsf.txt", older ? kText : "I\n800\n");
    fs::last_write_time(dsf, older ? fs::file_time_type::clock::now() + std::chrono::hours(1)
                                   : fs::file_time_type::clock::now() - std::chrono::hours(1));
    SourceFixture stale(dsf, /*debug=*/true);
    PrepareSourceText(stale.run);
    EXPECT_EQ(stale.report.Texts(), std::vector<std::string>{"Converting original DSF 1"}) << older;
    EXPECT_EQ(ReadFile(dir.path() / "work" / "+33-089.dsf.txt"), kText);
  }
}

TEST(PrepareSourceText, AConversionThatFailsOrIsIncompleteFailsTheTile) {
  struct Case {
    const char* variable;
    const char* value;
    const char* expected;
  };
  // The last case exits with status 0 although its text is cut short, so the exit status alone
  // can't prove a conversion; the closing line is checked too.
  for (const Case c :
       {Case{"VELTRANA_STANDIN_FAIL", "-dsf2text",
             "the converter exited with status 3 and wrote "
             "no text"},
        Case{"VELTRANA_STANDIN_CRASH", "-dsf2text", "the converter exited with status 134"},
        Case{"VELTRANA_STANDIN_CUT", "90",
             "the converter exited with status 0, but its text does "
             "not end with the line \"# Result code: 0\""}}) {
    TempDir dir;
    const fs::path dsf = dir.path() / "+33-089.dsf";
    WriteFile(dsf, "XPLNEDSF" + kText);
    SourceFixture f(dsf);
    // The variable has to be set while the converter runs. Its scope is one pass, so one case's
    // failure mode doesn't reach the next.
    const ScopedEnv env(c.variable, c.value);
    try {
      PrepareSourceText(f.run);
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      FAIL() << c.variable << ": no failure";
    } catch (const TileFailure& e) {
      EXPECT_EQ(std::string(e.what()), "its source DSF \"" + dsf.string() +
                                           "\" could not be converted to text: " + c.expected);
    }
    // A failed conversion must not leave a partial text beside the source either.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"+33-089.dsf"});
  }
}

TEST(PrepareSourceText, UnpackableSourceStopsWithItsName) {
  if (SevenZip().empty()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  const fs::path installed = dir.path() / "+33-089.dsf";
  WriteFile(installed, "not a DSF and not an archive either");
  SourceFixture f(installed);
  try {
    PrepareSourceText(f.run);
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    // Only the path is looked for, so the rest of the message may change freely.
    EXPECT_NE(std::string(e.what()).find(installed.string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(installed), "not a DSF and not an archive either");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"+33-089.dsf"});
}

TEST(PrepareSourceText, ShortSourceIsAnError) {
  TempDir dir;
  const fs::path installed = dir.path() / "+33-089.dsf";
  // Four bytes are fewer than the eight of XPLNEDSF, so the start can't be compared in full. That
  // is reported as a read error, not taken for an archive.
  WriteFile(installed, "XPLN");
  SourceFixture f(installed);
  EXPECT_THROW(PrepareSourceText(f.run), IoError);
}

TEST(TextIsComplete, OnlyATextEndingWithTheClosingLine) {
  TempDir dir;
  struct Case {
    std::string text;
    bool complete;
  };
  // Either line ending, or none, may follow the closing line, but one extra space makes it a
  // different line. The 5000 characters put the closing line far from the start of the file, and
  // it must still be found.
  for (const Case& c :
       {Case{kText, true}, Case{"I\r\n# Result code: 0\r\n", true}, Case{"# Result code: 0", true},
        Case{"I\n# Result code: 0\nX\n", false}, Case{"I\n# Result code: 1\n", false},
        Case{"", false}, Case{std::string(5000, 'x') + "\n# Result code: 0\n", true},
        Case{"I\n# Result code: 0 \n", false}}) {
    WriteFile(dir.path() / "t.txt", c.text);
    EXPECT_EQ(TextIsComplete((dir.path() / "t.txt").string()), c.complete) << c.text.substr(0, 40);
  }
  // A missing file counts as incomplete and does not throw, so callers need not check that it
  // exists first.
  EXPECT_FALSE(TextIsComplete((dir.path() / "missing.txt").string()));
}

}  // namespace
}  // namespace veltrana
