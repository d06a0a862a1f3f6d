#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/file_ops.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

#ifndef _WIN32

TEST(NativeSeparators, TurnsBothSeparatorsIntoSlashes) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain", "plain"},
      {"Custom Scenery\\KSTF\\textures", "Custom Scenery/KSTF/textures"},
      {"C:\\X-Plane 11/Global Scenery", "C:/X-Plane 11/Global Scenery"},
      {"\\\\server\\share", "//server/share"},
      {"a//b", "a//b"},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeSeparators(c.in), c.out) << c.in;
}

TEST(JoinPath, PutsOneSeparatorBetweenPartsAndNormalisesThem) {
  EXPECT_EQ(JoinPath({"X-Plane", "Global Scenery"}), "X-Plane/Global Scenery");
  EXPECT_EQ(JoinPath({"C:\\X-Plane", "Custom Scenery\\KSTF", "textures"}),
            "C:/X-Plane/Custom Scenery/KSTF/textures");
  EXPECT_EQ(JoinPath({"only\\one"}), "only/one");
  // Parts are joined as written: a trailing separator still gets one more, an empty part
  // still gets its separator.
  EXPECT_EQ(JoinPath({"X-Plane\\", "Global Scenery"}), "X-Plane//Global Scenery");
  EXPECT_EQ(JoinPath({"", "Global Scenery"}), "/Global Scenery");
  EXPECT_EQ(JoinPath({"a", "", "b"}), "a//b");
}

#endif

TEST(FileExists, IsTrueOnlyForEntriesThatAreNotFolders) {
  const TempDir dir;
  WriteFile(dir.path() / "file.dsf", "x");
  WriteFile(dir.path() / "empty.dsf", "");
  fs::create_directory(dir.path() / "folder.dsf");
  struct Case {
    std::string name;
    bool file, folder;
  };
  const std::vector<Case> cases = {
      {"file.dsf", true, false},     {"empty.dsf", true, false},       {"folder.dsf", false, true},
      {"missing.dsf", false, false}, {"file.dsf/below", false, false},
  };
  for (const Case& c : cases) {
    const std::string path = (dir.path() / c.name).string();
    EXPECT_EQ(FileExists(path), c.file) << c.name;
    EXPECT_EQ(FolderExists(path), c.folder) << c.name;
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FolderExists(""));
}

TEST(ReadWholeFile, ReturnsTheExactBytes) {
  const TempDir dir;
  const std::string bytes = std::string("line 1\r\nline 2\n\0tail", 20);
  WriteFile(dir.path() / "bytes.txt", bytes);
  EXPECT_EQ(ReadWholeFile((dir.path() / "bytes.txt").string()), bytes);
  WriteFile(dir.path() / "empty.txt", "");
  EXPECT_EQ(ReadWholeFile((dir.path() / "empty.txt").string()), "");
}

TEST(ReadWholeFile, ThrowsIoErrorNamingAMissingFileOrAFolder) {
  const TempDir dir;
  for (const std::string& path : {(dir.path() / "missing.txt").string(), dir.str()}) {
    try {
      ReadWholeFile(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(SplitLines, AcceptsCrLfAndLf) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},
      {"one\n\r\n\nfour\n", {"one", "", "", "four"}},
      {"\n", {""}},
      {"a\rb\r\n", {"a\rb"}},  // a lone CR inside a line is text
      {" padded \r\n", {" padded "}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << "text: " << c.text;
}

TEST(WriteTextLines, EndsEveryLineWithCrLfAndReplacesTheFile) {
  const TempDir dir;
  const fs::path path = dir.path() / "out.txt";
  WriteFile(path, "an older and much longer content that must disappear completely\n");
  WriteTextLines(path.string(), {"first", "", "third line"});
  EXPECT_EQ(ReadFile(path), "first\r\n\r\nthird line\r\n");

  WriteTextLines(path.string(), {});
  EXPECT_EQ(ReadFile(path), "");

  // Nothing but the file itself is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
}

TEST(WriteTextLines, ThrowsIoErrorAndLeavesNothingWhenTheFolderIsMissing) {
  const TempDir dir;
  const fs::path path = dir.path() / "missing" / "out.txt";
  EXPECT_THROW(WriteTextLines(path.string(), {"x"}), IoError);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(WriteTextLines, ThrowsIoErrorAndKeepsTheFolderWhenTheTargetIsAFolder) {
  const TempDir dir;
  const fs::path path = dir.path() / "taken";
  fs::create_directory(path);
  WriteFile(path / "inside.txt", "keep");
  EXPECT_THROW(WriteTextLines(path.string(), {"x"}), IoError);
  EXPECT_EQ(ReadFile(path / "inside.txt"), "keep");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"taken"});
}

TEST(PendingFile, OnlyCommitReplacesTheFinalFile) {
  const TempDir dir;
  const std::string path = (dir.path() / "out.txt").string();
  WriteFile(path, "old");
  {
    PendingFile abandoned(path);
    WriteFile(abandoned.TemporaryPath(), "half");
  }
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_FALSE(fs::exists(path + ".vlttmp"));

  PendingFile pending(path);
  WriteFile(pending.TemporaryPath(), "new");
  pending.Commit();
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_FALSE(fs::exists(pending.TemporaryPath()));
}

TEST(PendingFile, AFailedCommitNamesTheFinalPathAndLeavesNoTemporaryFile) {
  const TempDir dir;
  const fs::path taken = dir.path() / "taken";
  fs::create_directory(taken);
  WriteFile(taken / "inside.txt", "keep");
  PendingFile pending(taken.string());
  WriteFile(pending.TemporaryPath(), "new");
  try {
    pending.Commit();
    FAIL() << "the commit onto a folder went through";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot write \"" + taken.string() + "\": ", 0), 0u)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(pending.TemporaryPath()));
  EXPECT_EQ(ReadFile(taken / "inside.txt"), "keep");
}

}  // namespace
}  // namespace veltrana
