#include "dsf/source_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "planning/errors.h"
#include "platform/process_runner.h"
#include "support/run_fixture.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunFixture;
using testing::TempDir;
using testing::WriteFile;

std::string SevenZip() {
  for (const char* candidate : {"/usr/bin/7zz", "/usr/bin/7za", "/usr/bin/7z"}) {
    if (fs::exists(candidate)) return candidate;
  }
  return {};
}

const std::string kText = "I\n800\nDSF2TEXT\nPROPERTY sim/west -89\n";

// A run whose one tile's source is `dsf`, converted by the stand-in converter.
struct SourceFixture : RunFixture {
  explicit SourceFixture(const fs::path& dsf, bool debug = false)
      : RunFixture({0, 10, 0, 10}, {}, Flags(debug),
                   ToolPaths{"", VELTRANA_STANDIN_DSFTOOL, SevenZip()}) {
    run.tiles[0].DsfPath = dsf.string();
  }
  static RunFlags Flags(bool debug) {
    RunFlags flags;
    flags.DebugOutputMode = debug;
    return flags;
  }
};

TEST(PrepareSourceText, PlainDsfIsConvertedWithoutSevenZip) {
  TempDir dir;
  const fs::path dsf = dir.path() / "+33-089.dsf";
  WriteFile(dsf, "XPLNEDSF" + kText);
  SourceFixture f(dsf);
  f.run.paths.SevenZipPath = "/nonexistent/7zz";  // would throw if it were started
  PrepareSourceText(f.run);
  ReadSourceText(f.run);
  EXPECT_EQ(f.run.DsfTextLines.size(), 4u);
  EXPECT_EQ(f.run.DsfTextLines.Line(3), "PROPERTY sim/west -89");
  EXPECT_FALSE(fs::exists(dsf.string() + ".txt"));  // removed once read outside debug mode
  EXPECT_EQ(f.report.Texts(),
            (std::vector<std::string>{"Converting original DSF 1", "Reading DSF 1"}));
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
  fs::copy_file(archive, installed);
  const std::string packedBytes = ReadFile(installed);
  const auto modified = fs::last_write_time(installed);

  SourceFixture f(installed, /*debug=*/true);
  PrepareSourceText(f.run);
  ReadSourceText(f.run);
  EXPECT_EQ(f.run.DsfTextLines.Line(3), "PROPERTY sim/west -89");

  EXPECT_EQ(ReadFile(installed), packedBytes);
  EXPECT_EQ(fs::last_write_time(installed), modified);
  // Only the text was added beside it (kept in debug mode).
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scenery)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"+33-089.dsf", "+33-089.dsf.txt"}));
  EXPECT_EQ(ReadFile(installed.string() + ".txt"), kText);

  // A second run reuses the text: no tool may run.
  SourceFixture again(installed);
  again.run.paths.DSFToolPath = "/nonexistent/DSFTool";
  again.run.paths.SevenZipPath = "/nonexistent/7zz";
  PrepareSourceText(again.run);
  ReadSourceText(again.run);
  EXPECT_EQ(again.report.Texts(), (std::vector<std::string>{"Reading DSF 1"}));
  EXPECT_FALSE(fs::exists(installed.string() + ".txt"));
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
    EXPECT_NE(std::string(e.what()).find(installed.string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(installed), "not a DSF and not an archive either");
  EXPECT_FALSE(fs::exists(installed.string() + ".txt"));
}

TEST(PrepareSourceText, ShortSourceIsAnError) {
  TempDir dir;
  const fs::path installed = dir.path() / "+33-089.dsf";
  WriteFile(installed, "XPLN");
  SourceFixture f(installed);
  EXPECT_THROW(PrepareSourceText(f.run), IoError);
}

TEST(ReadSourceText, FailedConversionSurfacesAsAMissingText) {
  TempDir dir;
  const fs::path dsf = dir.path() / "+33-089.dsf";
  WriteFile(dsf, "XPLNEDSF" + kText);
  SourceFixture f(dsf);
  setenv("VELTRANA_STANDIN_FAIL", "1", 1);
  PrepareSourceText(f.run);
  unsetenv("VELTRANA_STANDIN_FAIL");
  try {
    ReadSourceText(f.run);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("+33-089.dsf.txt"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace veltrana
