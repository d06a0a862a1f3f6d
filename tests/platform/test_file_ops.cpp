#include <gtest/gtest.h>
#include <unistd.h>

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
  EXPECT_EQ(testing::Listing(dir.path()), std::vector<std::string>{"out.txt"});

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

// A link planted where a file is written, at any temporary name or at the final name, is never
// written through: the temporary file is the writer's own, and a final name that is a link is
// refused (when the file is made and again before the rename) with a message naming it.
TEST(PendingFile, NeverWritesThroughOrReplacesASymbolicLink) {
  const TempDir dir;
  WriteFile(dir.path() / "victim.txt", "precious");
  const fs::path victim = dir.path() / "victim.txt";
  const std::string path = (dir.path() / "out.txt").string();
  // Every name a writer might pick, as far as a guess goes.
  fs::create_symlink(victim, path + ".vlttmp");
  for (int k = 0; k < 20; ++k) {
    fs::create_symlink(victim,
                       path + ".vlttmp" + std::to_string(getpid()) + "-" + std::to_string(k));
  }
  {
    PendingFile pending(path);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pending.TemporaryPath())));
    pending.Write("new");
    pending.Commit();
  }
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(ReadFile(victim), "precious");

  const std::string refusal = "Cannot write \"" + path +
                              "\": it is a symbolic link, which Veltrana neither writes through "
                              "nor replaces";
  fs::remove(path);
  fs::create_symlink(victim, path);
  try {
    PendingFile pending(path);
    FAIL() << "a link at the final name was taken";
  } catch (const IoError& e) {
    EXPECT_EQ(e.what(), refusal);
  }
  fs::remove(path);
  {
    PendingFile pending(path);
    pending.Write("new");
    fs::create_symlink(victim, path);  // planted while the file is written
    try {
      pending.Commit();
      FAIL() << "the commit replaced a link";
    } catch (const IoError& e) {
      EXPECT_EQ(e.what(), refusal);
    }
    EXPECT_FALSE(fs::exists(pending.TemporaryPath()));
  }
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_EQ(fs::read_symlink(path), victim);
  EXPECT_THROW(WriteTextLines(path, {"x"}), IoError);
  EXPECT_THROW(AppendToFile(path, "x"), IoError);
  EXPECT_EQ(ReadFile(victim), "precious");
}

TEST(PendingFile, TwoWritersOfOneNameUseTemporaryNamesOfTheirOwn) {
  const TempDir dir;
  const std::string path = (dir.path() / "out.txt").string();
  PendingFile one(path);
  PendingFile two(path);
  EXPECT_NE(one.TemporaryPath(), two.TemporaryPath());
  one.Write("one");
  two.Write("two");
  one.Commit();
  EXPECT_EQ(ReadFile(path), "one");
  two.Commit();
  EXPECT_EQ(ReadFile(path), "two");
}

// A folder with a file, a link to a file outside, a link to a folder outside, and a folder.
class InsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(Outside() / "victim.txt", "precious");
    WriteFile(Root() / "folder/file.txt", "own");
    fs::create_symlink(Outside() / "victim.txt", Root() / "folder/link.txt");
    fs::create_symlink(Outside(), Root() / "linked");
  }
  fs::path Root() const { return dir_.path() / "package"; }
  fs::path Outside() const { return dir_.path() / "outside"; }
  std::string root() const { return Root().string(); }

  TempDir dir_;
};

TEST_F(InsideTest, OnlyFilesReachedThroughRealFoldersAreTheFolders) {
  struct Case {
    const char* relative;
    bool regular;
    const char* problem;  // as a place for a new file, after the path in quotes
  };
  for (const Case& c : {
           Case{"folder/file.txt", true, nullptr},
           Case{"folder\\file.txt", true, nullptr},
           Case{"folder/new.txt", false, nullptr},
           Case{"new/deeper/new.txt", false, nullptr},
           Case{"folder/link.txt", false, "folder/link.txt\" is a symbolic link"},
           Case{"linked/victim.txt", false, "linked\" is a symbolic link"},
           Case{"linked/new/new.txt", false, "linked\" is a symbolic link"},
           Case{"folder", false, "folder\" is a folder"},
           Case{"folder/file.txt/x", false, "folder/file.txt\" is not a folder"},
           Case{"../outside/victim.txt", false, "../outside/victim.txt\" is not a path inside"},
       }) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(IsRegularFileInside(root(), c.relative), c.regular);
    const auto problem = PlacementProblemInside(root(), c.relative);
    if (c.problem == nullptr) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
  }
  // Removing goes only to the file of the folder's own.
  for (const char* relative : {"folder/link.txt", "linked/victim.txt", "folder", "missing.txt"}) {
    EXPECT_FALSE(RemoveRegularFileInside(root(), relative)) << relative;
  }
  EXPECT_TRUE(RemoveRegularFileInside(root(), "folder/file.txt"));
  EXPECT_FALSE(fs::exists(Root() / "folder/file.txt"));
  EXPECT_TRUE(fs::is_symlink(Root() / "folder/link.txt"));
  EXPECT_EQ(ReadFile(Outside() / "victim.txt"), "precious");
}

TEST_F(InsideTest, AMoveMakesTheFoldersAndNeverGoesThroughALink) {
  WriteFile(dir_.path() / "staged.txt", "staged");
  const std::string staged = (dir_.path() / "staged.txt").string();
  MoveFileInside(staged, root(), "new/deeper/placed.txt");
  EXPECT_EQ(ReadFile(Root() / "new/deeper/placed.txt"), "staged");
  EXPECT_FALSE(fs::exists(staged));

  for (const char* relative : {"folder/link.txt", "linked/victim.txt", "linked/new/x.txt"}) {
    SCOPED_TRACE(relative);
    WriteFile(staged, "staged");
    try {
      MoveFileInside(staged, root(), relative);
      FAIL() << "moved through or over a link";
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Cannot move \"" + staged + "\" into place as \"" +
                                                JoinPath({root(), relative}) + "\": \"",
                                            0),
                0u)
          << e.what();
    }
    EXPECT_EQ(ReadFile(staged), "staged");
  }
  EXPECT_EQ(testing::Listing(Outside()), std::vector<std::string>{"victim.txt"});
  EXPECT_EQ(ReadFile(Outside() / "victim.txt"), "precious");
}

TEST_F(InsideTest, RemovingAFolderTreeRemovesLinksNotWhatTheyLeadTo) {
  fs::create_symlink(Outside(), Root() / "folder/linked-inside");
  EXPECT_TRUE(RemoveFolderTree(root()));
  EXPECT_FALSE(fs::exists(Root()));
  EXPECT_EQ(ReadFile(Outside() / "victim.txt"), "precious");

  // A link in the folder's place is only unlinked.
  fs::create_symlink(Outside(), Root());
  EXPECT_TRUE(RemoveFolderTree(root() + "/"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Root())));
  EXPECT_EQ(ReadFile(Outside() / "victim.txt"), "precious");
  EXPECT_TRUE(RemoveFolderTree(root()));  // nothing there
}

}  // namespace
}  // namespace veltrana
