#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job/tool_finder.h"
#include "platform/program_location.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

void MakeProgram(const fs::path& path) {
  testing::WriteScript(path, "exit 0");
}

struct FinderCase {
  const char* name;
  std::vector<const char*> programs;  // files made executable under the temporary folder
  const char* programFolder;          // where the running program is
  const char* searchPath;             // ':'-separated, relative to the temporary folder
  ToolPaths given;
  bool needs7zip;
  const char* converter;  // expected, relative to the temporary folder ("" empty, "=" as given)
  const char* sevenZip;
  std::vector<std::string> log;  // "@" stands for the temporary folder
};

class ToolFinderTest : public ::testing::TestWithParam<FinderCase> {};

std::string Expand(const std::string& text, const fs::path& root) {
  std::string out;
  for (char c : text) out += c == '@' ? root.string() : std::string(1, c);
  return out;
}

TEST_P(ToolFinderTest, EmptyPathsTakeTheProgramsOwnConverterAndSevenZipOnThePath) {
  const FinderCase& c = GetParam();
  const testing::TempDir dir;
  const fs::path root = dir.path();
  for (const char* program : c.programs) MakeProgram(root / program);
  // A file that is not executable is no program.
  testing::WriteFile(root / "plain/7zz", "");
  std::string searchPath;
  for (std::string_view rest = c.searchPath; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    if (!searchPath.empty()) searchPath += ':';
    searchPath += (root / std::string(rest.substr(0, colon))).string();
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  ToolPaths paths = c.given;
  const std::vector<std::string> log = FindMissingTools(
      paths, c.needs7zip, ToolSearch{(root / c.programFolder).string(), searchPath});
  const auto expected = [&](const char* value, const std::string& given) {
    if (std::string(value) == "=") return given;
    return std::string(value).empty() ? std::string() : (root / value).lexically_normal().string();
  };
  EXPECT_EQ(paths.DSFToolPath, expected(c.converter, c.given.DSFToolPath)) << c.name;
  EXPECT_EQ(paths.SevenZipPath, expected(c.sevenZip, c.given.SevenZipPath)) << c.name;
  std::vector<std::string> expectedLog;
  for (const std::string& line : c.log) expectedLog.push_back(Expand(line, root));
  EXPECT_EQ(log, expectedLog) << c.name;
  EXPECT_EQ(paths.XPlanePath, c.given.XPlanePath) << c.name;
}

const ToolPaths kEmptyTools{"X", "", ""};

INSTANTIATE_TEST_SUITE_P(
    Layouts, ToolFinderTest,
    ::testing::Values(
        FinderCase{"installed: one bin folder",
                   {"bin/veltrana-cli", "bin/veltrana-dsftool", "usr/bin/7zz"},
                   "bin",
                   "plain:usr/bin",
                   kEmptyTools,
                   true,
                   "bin/veltrana-dsftool",
                   "usr/bin/7zz",
                   {"The DSF converter path is empty: taking this program's own veltrana-dsftool, "
                    "@/bin/veltrana-dsftool",
                    "The 7-Zip path is empty: taking 7zz from the PATH, @/usr/bin/7zz"}},
        FinderCase{
            "build tree: src/cli beside src/dsftool; 7z when there is no 7zz",
            {"build/src/cli/veltrana-cli", "build/src/dsftool/veltrana-dsftool", "a/7za", "b/7z"},
            "build/src/cli",
            "a:b",
            kEmptyTools,
            true,
            "build/src/dsftool/veltrana-dsftool",
            "b/7z",
            {"The DSF converter path is empty: taking this program's own veltrana-dsftool, "
             "@/build/src/dsftool/veltrana-dsftool",
             "The 7-Zip path is empty: taking 7z from the PATH, @/b/7z"}},
        FinderCase{"7za last",
                   {"app/veltrana-dsftool", "a/7za"},
                   "app",
                   "a",
                   kEmptyTools,
                   true,
                   "app/veltrana-dsftool",
                   "a/7za",
                   {"The DSF converter path is empty: taking this program's own veltrana-dsftool, "
                    "@/app/veltrana-dsftool",
                    "The 7-Zip path is empty: taking 7za from the PATH, @/a/7za"}},
        FinderCase{"nothing to find",
                   {"bin/veltrana-cli"},
                   "bin",
                   "plain",
                   kEmptyTools,
                   true,
                   "",
                   "",
                   {"The DSF converter path is empty, and there is no veltrana-dsftool beside this "
                    "program (in @/bin)",
                    "The 7-Zip path is empty, and none of 7zz, 7z and 7za is on the PATH (install "
                    "7-Zip, such as Debian's 7zip package, or name the program in the input "
                    "file)"}},
        FinderCase{"given paths stay, even wrong ones",
                   {"bin/veltrana-dsftool", "usr/bin/7zz"},
                   "bin",
                   "usr/bin",
                   ToolPaths{"X", "tools/DSFTool", "Not Found"},
                   true,
                   "=",
                   "=",
                   {}},
        FinderCase{"7-Zip only when the version needs it",
                   {"bin/veltrana-dsftool", "usr/bin/7zz"},
                   "bin",
                   "usr/bin",
                   kEmptyTools,
                   false,
                   "bin/veltrana-dsftool",
                   "",
                   {"The DSF converter path is empty: taking this program's own veltrana-dsftool, "
                    "@/bin/veltrana-dsftool"}}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST(FindOnSearchPath, TakesTheFirstExecutableFileAndAnEmptyEntryIsTheCurrentFolder) {
  const testing::TempDir dir;
  MakeProgram(dir.path() / "b/7z");
  testing::WriteFile(dir.path() / "a/7z", "");  // not executable
  fs::create_directories(dir.path() / "c/7z");  // a folder
  const std::string a = (dir.path() / "a").string();
  const std::string b = (dir.path() / "b").string();
  const std::string c = (dir.path() / "c").string();
  EXPECT_EQ(FindOnSearchPath("7z", c + ":" + a + ":" + b), (dir.path() / "b/7z").string());
  EXPECT_EQ(FindOnSearchPath("7z", a + ":" + c), "");
  EXPECT_EQ(FindOnSearchPath("7z", ""), "");
  const testing::ScopedWorkingFolder cwd(dir.path() / "b");
  EXPECT_EQ(FindOnSearchPath("7z", a + "::" + c), "./7z");
}

TEST(RunningProgramFolder, IsTheFolderOfThisTestProgram) {
  const std::string folder = RunningProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::exists(fs::path(folder) / "veltrana_tests"));
}

}  // namespace
}  // namespace veltrana
