#include <gtest/gtest.h>

#include "base/errors.h"
#include "platform/process_runner.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

TEST(RunProcess, PassesEachArgumentWholeWithoutAShell) {
  testing::TempDir dir;
  const std::string out = (dir.path() / "out file.txt").string();
  // A shell would expand the $ and split on the spaces; the program must see them as given.
  ASSERT_EQ(RunProcess("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$HOME", "*"}),
            0);
  EXPECT_EQ(testing::ReadFile(out), "a b|$HOME|*|");
}

TEST(RunProcess, ReturnsTheExitStatus) {
  EXPECT_EQ(RunProcess("/bin/sh", {"-c", "exit 3"}), 3);
  EXPECT_EQ(RunProcess("/bin/sh", {"-c", "kill -9 $$"}), 128 + 9);
}

TEST(RunProcess, MissingProgramIsAnError) {
  EXPECT_THROW(RunProcess("/nonexistent/program", {}), IoError);
}

}  // namespace
}  // namespace veltrana
