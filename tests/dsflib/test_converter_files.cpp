#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "dsflib/converter_files.h"
#include "dsflib/dsf_vectors.h"

namespace veltrana::dsflib {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("output_file_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path MakeFifo(const char* name) const {
    const fs::path path = dir_ / name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

// The message of the std::runtime_error that `f` throws, or "" when it throws nothing.
template <typename F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST_F(OutputFileTest, AFifoIsWrittenThroughAndStaysAFifo) {
  const fs::path fifo = MakeFifo("out.txt");
  // Our own read end, opened first so that the writer finds a reader.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    OutputFile out(fifo.string());
    out.Write("through the pipe\n");
    out.Commit();
  }
  char buffer[64] = {};
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Entries(), 1u);  // no temporary file left beside it
}

TEST_F(OutputFileTest, ADirectoryOrAnUnreadFifoIsRefusedAndKept) {
  fs::create_directory(dir_ / "folder");
  MakeFifo("fifo");
  const struct {
    const char* name;
    const char* message;
    fs::file_type type;
  } cases[] = {
      {"folder", ": it is a directory", fs::file_type::directory},
      {"fifo", ": it is a FIFO that nobody reads", fs::file_type::fifo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.name).string();
    EXPECT_EQ(ErrorOf([&] {
                OutputFile out(path);
                out.Write("text");
                out.Commit();
              }),
              "cannot write " + path + c.message);
    EXPECT_EQ(fs::status(path).type(), c.type);
  }
  EXPECT_EQ(Entries(), 2u);
}

// A link is never written through to a file, nor replaced: only a link to a device or FIFO (as
// /dev/stdout is) is written through, as the node itself would be.
TEST_F(OutputFileTest, ALinkIsRefusedAndKeptUnlessItLeadsToAFifo) {
  dsftest::WriteFile(dir_ / "victim", "precious");
  fs::create_directory(dir_ / "folder");
  for (const char* target : {"victim", "folder", "missing"}) {
    SCOPED_TRACE(target);
    const fs::path link = dir_ / (std::string("to-") + target);
    fs::create_symlink(dir_ / target, link);
    EXPECT_EQ(ErrorOf([&] {
                OutputFile out(link.string());
                out.Write("text");
                out.Commit();
              }),
              "cannot write " + link.string() + ": it is a symbolic link; name the file itself");
    EXPECT_EQ(fs::read_symlink(link), dir_ / target);
  }
  EXPECT_EQ(dsftest::ReadFile(dir_ / "victim"), "precious");
  EXPECT_EQ(Entries(), 5u);

  const fs::path fifo = MakeFifo("fifo");
  fs::create_symlink(fifo, dir_ / "to-fifo");
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    OutputFile out((dir_ / "to-fifo").string());
    out.Write("through the link\n");
    out.Commit();
  }
  char buffer[64] = {};
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through the link\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "to-fifo"));
}

TEST_F(OutputFileTest, ReadRegularFileRefusesAFifoAndADirectory) {
  MakeFifo("fifo");
  fs::create_directory(dir_ / "folder");
  for (const char* name : {"fifo", "folder"}) {
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(ErrorOf([&] { ReadRegularFile(path); }),
              "cannot read " + path + ": it is not a regular file");
  }
  dsftest::WriteFile(dir_ / "plain", "four");
  EXPECT_EQ(ReadRegularFile((dir_ / "plain").string()), "four");
}

TEST(SafeSideFileName, KeepsPlainNamesAndDefusesTheRest) {
  const struct {
    std::string name;
    std::string safe;
  } cases[] = {
      {"elevation", "elevation"},
      {"sea_level", "sea_level"},
      {"v1.2", "v1.2"},
      {"/../../x", "_.__.__x"},
      {"..", "_."},
      {".hidden", "_hidden"},
      {"a\\b/c", "a_b_c"},
      {"tab\there", "tab_here"},
      {"", "raster"},
      {std::string(70, 'r'), std::string(64, 'r')},
      {std::string(63, 'r') + "\xC3\xA9", std::string(63, 'r')},  // no half of a UTF-8 letter
  };
  for (const auto& c : cases) EXPECT_EQ(SafeSideFileName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace veltrana::dsflib
