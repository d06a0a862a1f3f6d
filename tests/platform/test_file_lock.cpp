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

// The holder's process id is never written into what a planted link, or a second name of another
// file, leads to.
TEST(FileLock, ALinkOrAFileWithAnotherNameIsRefusedAndLeftAsItIs) {
  TempDir dir;
  WriteFile(dir.path() / "victim.txt", "precious");
  const fs::path path = dir.path() / "package.lock";
  struct Case {
    const char* name;
    void (*plant)(const fs::path& victim, const fs::path& lock);
    const char* detail;
  };
  for (const Case& c : {
           Case{
               "symbolic link",
               [](const fs::path&victim, const fs::path&lock) { fs::create_symlink(victim, lock); },
               "\" is a symbolic link, which Veltrana does not follow"},
           Case{"dangling symbolic link",
                [](const fs::path&victim, const fs::path&lock) {
                  fs::create_symlink(victim.parent_path() / "missing", lock);
                },
                "\" is a symbolic link, which Veltrana does not follow"},
           Case{"hard link",
                [](const fs::path&victim, const fs::path&lock) {
                  fs::create_hard_link(victim, lock);
                },
                "\" is not a lock file of its own (it has another name elsewhere)"},
       }) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    c.plant(dir.path() / "victim.txt", path);
    FileLock lock;
    std::string detail;
    EXPECT_EQ(lock.TryLock(path.string(), detail), FileLock::Result::Failed);
    EXPECT_EQ(detail, "\"" + path.string() + c.detail);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(ReadFile(dir.path() / "victim.txt"), "precious");
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace veltrana
