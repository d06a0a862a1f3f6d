#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/errors.h"
#include "platform/file_replace.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

TEST(FollowLinks, EndsAtTheFirstEntryThatIsNoLinkAndRefusesACycle) {
  const testing::TempDir dir;
  const fs::path d = dir.path();
  fs::create_directories(d / "sub");
  fs::create_symlink("sub/b", d / "a");
  fs::create_symlink("../c", d / "sub/b");
  EXPECT_EQ(FollowLinks((d / "a").string()), (d / "sub/../c").string());
  EXPECT_EQ(FollowLinks((d / "sub").string()), (d / "sub").string());
  fs::create_symlink("loop2", d / "loop1");
  fs::create_symlink("loop1", d / "loop2");
  EXPECT_THROW(FollowLinks((d / "loop1").string()), IoError);
  EXPECT_THROW(WriteOutputFile((d / "loop1").string(), "x"), IoError);
}

TEST(ReadRegularFileOnly, ReadsAFileThroughALinkAndRefusesAFifoWithoutWaiting) {
  const testing::TempDir dir;
  testing::WriteFile(dir.path() / "file", "bytes");
  fs::create_symlink("file", dir.path() / "link");
  EXPECT_EQ(ReadRegularFileOnly((dir.path() / "link").string()), "bytes");
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
  const std::string fifo = (dir.path() / "fifo").string();
  try {
    ReadRegularFileOnly(fifo);
    ADD_FAILURE() << "a FIFO was read";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read \"" + fifo + "\": it is a FIFO (named pipe)");
  }
}

TEST(ReplaceFileIfUnchanged, ReplacesOnlyWhatStillHoldsTheExpectedBytes) {
  const testing::TempDir dir;
  const fs::path file = dir.path() / "file";
  testing::WriteFile(file, "theirs");
  EXPECT_FALSE(ReplaceFileIfUnchanged(file.string(), "mine", "new"));
  EXPECT_EQ(testing::ReadFile(file), "theirs");
  EXPECT_TRUE(ReplaceFileIfUnchanged(file.string(), "theirs", "new"));
  EXPECT_EQ(testing::ReadFile(file), "new");
  EXPECT_EQ(testing::Listing(dir.path()), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace veltrana
