#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_lock.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(FileLock, ASecondHolderIsRefusedAndToldWhoHoldsIt) {
  TempDir dir;
  const std::string path = (dir.path() / "package.lock").string();
  FileLock first;
  std::string detail;
  ASSERT_EQ(first.TryLock(path, detail), FileLock::Result::Acquired);
  EXPECT_EQ(detail, "");
  EXPECT_EQ(ReadFile(path), std::to_string(getpid()) + "\n");

  FileLock second;
  EXPECT_EQ(second.TryLock(path, detail), FileLock::Result::Held);
  EXPECT_EQ(detail, std::to_string(getpid()));
  EXPECT_FALSE(second.Held());

  first.Unlock();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(second.TryLock(path, detail), FileLock::Result::Acquired);
}

TEST(FileLock, ALockLeftByAProcessThatDiedIsTakenOver) {
  TempDir dir;
  const std::string path = (dir.path() / "package.lock").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock;
    std::string detail;
    const bool taken = lock.TryLock(path, detail) == FileLock::Result::Acquired;
    _exit(taken ? 0 : 1);  // ends without releasing: the file stays behind
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists(path));

  FileLock lock;
  std::string detail;
  EXPECT_EQ(lock.TryLock(path, detail), FileLock::Result::Acquired);
  EXPECT_EQ(detail, std::to_string(child));
  EXPECT_EQ(ReadFile(path), std::to_string(getpid()) + "\n");
}

TEST(FileLock, AFolderThatCannotHoldTheFileFails) {
  TempDir dir;
  FileLock lock;
  std::string detail;
  EXPECT_EQ(lock.TryLock((dir.path() / "missing/package.lock").string(), detail),
            FileLock::Result::Failed);
  EXPECT_FALSE(detail.empty());
  EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace veltrana
