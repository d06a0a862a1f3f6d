// The veltrana-dsftool program, run as a separate process the way Veltrana runs its converter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "dsflib/dsf_vectors.h"

namespace veltrana::dsftool {
namespace {

namespace fs = std::filesystem;
using dsftest::ReadFile;
using dsftest::VectorsDir;

// What one run of the converter left behind. `status` is the exit code, or 128 plus the signal
// number if a signal ended the process.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the converter in `folder` with standard input from `input`.
Result RunTool(const std::vector<std::string>& args, const fs::path& folder,
               const std::string& input = "") {
  // The process id keeps test programs that run at the same time apart. Calls within one process
  // reuse the same three names, so they must not overlap. The files lie outside the fixture's
  // folder and do not show up in Files().
  const fs::path outFile = fs::temp_directory_path() / ("dsftool_out_" + std::to_string(getpid()));
  const fs::path errFile = fs::temp_directory_path() / ("dsftool_err_" + std::to_string(getpid()));
  const fs::path inFile = fs::temp_directory_path() / ("dsftool_in_" + std::to_string(getpid()));
  // Written even when `input` is empty, so that the child finds a file to open and reads end of
  // file at once instead of waiting on a terminal.
  dsftest::WriteFile(inFile, input);
  // execv does not search PATH and runs after chdir, so a relative program path would be looked up
  // from `folder`.
  std::vector<std::string> argv{VELTRANA_DSFTOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  // The pointers refer to the strings in `argv`, which must not change from here on. execv needs
  // the closing null pointer to find the end of the list.
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  // All strings are built before the fork. The FIFO reading test forks while a second thread is
  // running, and after that the child may only make async-signal-safe calls, so it must not
  // allocate memory.
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(inFile.c_str(), O_RDONLY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 tells a failed setup from 127, a program that could not be started. _exit skips the exit
    // handlers and stream buffers that the child inherited from the test program.
    if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  int status = 0;
  // The output files are complete only once the child has ended, so the wait comes before they are
  // read.
  waitpid(pid, &status, 0);
  Result r;
  // A converter killed by signal 11, for example, is reported as 139, which no test here accepts.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(outFile);
  r.err = ReadFile(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  fs::remove(inFile);
  return r;
}

// Gives each test an empty folder of its own, removed again afterwards. The tests run the
// converter there and use Files() to prove that nothing besides the expected files was left.
class DsfTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dsftool_test_" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left after ending early.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Lists only the top level, folders included. The names are sorted because directory_iterator
  // has no fixed order and the tests compare whole lists.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

TEST_F(DsfTool, ConvertsEveryGoodVectorBothWays) {
  VELTRANA_SKIP_WITHOUT_DSF_VECTORS();
  for (const std::string& name : dsftest::GoodCases()) {
    SCOPED_TRACE(name);
    const fs::path folder = VectorsDir() / name;
    const std::string expected = ReadFile(folder / "expected.txt");
    // dsf2text inside the case folder, the text under its expected name in our folder.
    Result r = RunTool({"--dsf2text", (folder / "expected.dsf").string(), "expected.txt"}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dsftest::ComparableLines(ReadFile(dir_ / "expected.txt")),
              dsftest::ComparableLines(expected));
    // The raster side file takes its name from the text file and is named in the text, which is
    // why the output has to be called expected.txt.
    if (name == "raster_small") {
      EXPECT_EQ(ReadFile(dir_ / "expected.txt.elevation.raw"),
                ReadFile(folder / "expected.txt.elevation.raw"));
    }

    // A folder of its own keeps the first expected.txt, which the text from the packed DSF is
    // compared with below. This run also covers the spelling with a single dash.
    fs::create_directories(dir_ / "packed");
    r = RunTool({"-dsf2text", (folder / "expected.packed.dsf").string(), "expected.txt"},
                dir_ / "packed");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dsftest::ComparableLines(ReadFile(dir_ / "packed" / "expected.txt")),
              dsftest::ComparableLines(ReadFile(dir_ / "expected.txt")));

    // text2dsf inside the case folder (raster side files are named relative to it).
    r = RunTool({"--text2dsf", "input.txt", (dir_ / "out.dsf").string()}, folder);
    ASSERT_EQ(r.status, 0) << r.err;
    // Replaces the expected.txt of the first conversion with the text of the DSF just made from
    // input.txt.
    r = RunTool({"--dsf2text", "out.dsf", "expected.txt"}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    dsftest::ExpectSameDecodedText(ReadFile(dir_ / "expected.txt"), expected,
                                   ReadFile(folder / "input.txt"));
    // Starts the next case with an empty folder, so that a file left from this one cannot satisfy
    // its checks.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

TEST_F(DsfTool, BadVectorsFailWithOneClearMessageAndLeaveNoFile) {
  VELTRANA_SKIP_WITHOUT_DSF_VECTORS();
  const std::pair<std::string, std::string> cases[] = {
      {"bad_tri_count",
       "ERROR: input.txt: line 9: triangle primitive of 4 vertices: the count must be a multiple "
       "of 3\n"},
      {"bad_missing_west",
       "ERROR: input.txt: the text has no PROPERTY sim/west line; the tile bounds sim/west, "
       "sim/east, sim/south and sim/north are required\n"},
      {"bad_vertex_outside",
       "ERROR: input.txt: line 10: vertex cannot be stored: longitude -122.0001 is outside "
       "-122 to -121\n"},
      {"bad_empty_patch",
       "ERROR: input.txt: line 18: empty patch: BEGIN_PATCH without any primitive\n"},
      {"bad_primitive_before_patch",
       "ERROR: input.txt: line 8: BEGIN_PRIMITIVE outside a patch (BEGIN_PATCH missing)\n"},
      {"bad_strip_256", "ERROR: input.txt: line 9: strip of 256 vertices: at most 255 fit\n"},
  };
  // The converter runs inside the case folder, so messages show the bare name input.txt, while the
  // output goes to the fixture's folder, where any leftover is seen.
  for (const auto& [name, message] : cases) {
    const Result r =
        RunTool({"--text2dsf", "input.txt", (dir_ / "out.dsf").string()}, VectorsDir() / name);
    EXPECT_EQ(r.status, 1) << name;
    // The whole of stderr is compared, so a second message or a progress line would fail too.
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(Files(), std::vector<std::string>{}) << name;
  }
}

// The smallest tile used here: one terrain and one patch with a single triangle. It has 12 lines,
// and the line numbers expected in the raster tests depend on that.
const char* const kTinyText =
    "PROPERTY sim/west -122\nPROPERTY sim/east -121\nPROPERTY sim/north 48\nPROPERTY sim/south 47\n"
    "TERRAIN_DEF t.ter\nBEGIN_PATCH 0 0 -1 1 5\nBEGIN_PRIMITIVE 0\nPATCH_VERTEX -121.9 47.1 1 0 0\n"
    "PATCH_VERTEX -121.9 47.2 1 0 0\nPATCH_VERTEX -121.8 47.1 1 0 0\nEND_PRIMITIVE\nEND_PATCH\n";

TEST_F(DsfTool, PipesTextThroughStandardInputAndOutput) {
  Result r = RunTool({"--text2dsf", "-", "tiny.dsf"}, dir_, kTinyText);
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunTool({"--dsf2text", "tiny.dsf", "-"}, dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the start of the output is compared, so whatever follows the program name may change.
  EXPECT_EQ(r.out.rfind("I\n800 written by veltrana-dsftool", 0), 0u);
  EXPECT_NE(r.out.find("\n# Result code: 0\n"), std::string::npos);
  // The result line is 17 characters long with its newline and must be the very last output.
  EXPECT_EQ(r.out.substr(r.out.size() - 17), "# Result code: 0\n");  // progress stays on stderr
  EXPECT_NE(r.err.find("File tiny.dsf had 1 ter, 0 obj, 0 pol, 0 net."), std::string::npos);
  // Also shows that "-" did not become a file name.
  EXPECT_EQ(Files(), std::vector<std::string>{"tiny.dsf"});
}

TEST_F(DsfTool, NeverOverwritesItsInput) {
  dsftest::WriteFile(dir_ / "tiny.txt", kTinyText);
  ASSERT_EQ(RunTool({"--text2dsf", "tiny.txt", "tiny.dsf"}, dir_).status, 0);
  // Kept to compare byte for byte after both refused runs.
  const std::string dsf = ReadFile(dir_ / "tiny.dsf");
  // With a single file name the converter must refuse instead of choosing an output name itself.
  const Result single = RunTool({"--dsf2text", "tiny.dsf"}, dir_);
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(single.err.rfind("ERROR: --dsf2text needs an input DSF and an output text file\n", 0),
            0u);
  // The same file under another spelling, so comparing the two names as strings would not be
  // enough to notice it.
  const Result same = RunTool({"--dsf2text", "tiny.dsf", "./tiny.dsf"}, dir_);
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(ReadFile(dir_ / "tiny.dsf"), dsf);
  EXPECT_EQ(Files(), (std::vector<std::string>{"tiny.dsf", "tiny.txt"}));
}

TEST_F(DsfTool, AFaultyDsfNamesItsByteOffsetAndWritesNoText) {
  dsftest::WriteFile(dir_ / "tiny.txt", kTinyText);
  ASSERT_EQ(RunTool({"--text2dsf", "tiny.txt", "tiny.dsf"}, dir_).status, 0);
  std::string dsf = ReadFile(dir_ / "tiny.dsf");
  // Cuts the last 20 bytes from a good DSF, so the fault lies near its end and the beginning still
  // reads normally.
  dsftest::WriteFile(dir_ / "cut.dsf", dsf.substr(0, dsf.size() - 20));
  const Result r = RunTool({"--dsf2text", "cut.dsf", "cut.txt"}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("ERROR: cut.dsf: ", 0), 0u) << r.err;
  // The offset itself is left open; the test asks only that one is given.
  EXPECT_NE(r.err.find(" at byte "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "cut.txt"));
  // Exactly one newline means a single line of message.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

// No arguments and -h print the usage with status 1; only --help counts as a success.
TEST_F(DsfTool, CommandLineWithoutAConversion) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string start;  // of stderr for errors, else of stdout
  } cases[] = {
      {{}, 1, "Usage: "},
      {{"-h"}, 1, "Usage: "},
      {{"--help"}, 0, "Usage: "},
      {{"--version"}, 0, "veltrana-dsftool 1.5, the DSF converter of Veltrana.\n"},
      {{"--bogus"}, 1, "ERROR: unknown option --bogus\n"},
      {{"--text2dsf", "a.txt"},
       1,
       "ERROR: --text2dsf needs an input text file and an output DSF\n"},
      {{"--text2dsf", "missing.txt", "out.dsf"},
       1,
       "ERROR: cannot open missing.txt: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const Result r = RunTool(c.args, dir_);
    EXPECT_EQ(r.status, c.status);
    // The usage text is expected on stdout even when the status is 1; only cases that start with
    // ERROR look at stderr.
    const std::string& shown = c.start.rfind("ERROR", 0) == 0 ? r.err : r.out;
    EXPECT_EQ(shown.substr(0, c.start.size()), c.start);
  }
  // Checked after all cases, so the run that names out.dsf with a missing input must not have
  // created it.
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

// kTinyText with one 2 x 2 raster of one byte per sample, read from `file`.
std::string RasterText(const std::string& name, const std::string& file) {
  return std::string(kTinyText) + "RASTER_DEF " + name +
         "\nRASTER_DATA version=0 bpp=1 flags=2 width=2 height=2 scale=1.0 offset=0.0 " + file +
         "\n";
}

TEST_F(DsfTool, DsfToTextWritesThroughAFifoInsteadOfReplacingIt) {
  // A tile with a raster: a FIFO takes the text as standard output does, with no side file.
  dsftest::WriteFile(dir_ / "px.raw", "\x01\x02\x03\x04");
  dsftest::WriteFile(dir_ / "tiny.txt", RasterText("elevation", "px.raw"));
  ASSERT_EQ(RunTool({"--text2dsf", "tiny.txt", "tiny.dsf"}, dir_).status, 0);
  // The text sent to standard output is the reference for what must come through the FIFO.
  const Result toStdout = RunTool({"--dsf2text", "tiny.dsf", "-"}, dir_);
  ASSERT_EQ(toStdout.status, 0);
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  // Our read end is open before the converter starts; the tiny text fits in the pipe's buffer.
  const int reader = open((dir_ / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
  // O_NONBLOCK lets the open return without a writer. A blocking open would wait for the
  // converter, which has not started yet.
  ASSERT_GE(reader, 0);
  // Nothing empties the pipe while RunTool waits for the child, so a text larger than the pipe's
  // buffer would stop both of them.
  const Result r = RunTool({"--dsf2text", "tiny.dsf", "pipe"}, dir_);
  std::string text;
  char buffer[4096];
  // The converter has ended by now, so its write end is closed and read returns 0 once the
  // buffered text is used up.
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  EXPECT_EQ(text, toStdout.out);
  // Neither a raster side file nor a temporary file may appear next to the pipe.
  EXPECT_EQ(Files(), (std::vector<std::string>{"pipe", "px.raw", "tiny.dsf", "tiny.txt"}));
}

// The text may come through a FIFO: it is read as a stream and gives the same DSF as a file.
TEST_F(DsfTool, TextToDsfReadsItsTextFromAFifo) {
  dsftest::WriteFile(dir_ / "tiny.txt", kTinyText);
  // The same text converted from a regular file gives the bytes to compare with.
  ASSERT_EQ(RunTool({"--text2dsf", "tiny.txt", "file.dsf"}, dir_).status, 0);
  ASSERT_EQ(mkfifo((dir_ / "in.pipe").c_str(), 0600), 0);
  // Opening a FIFO for writing waits until a reader opens it, and this thread will be waiting in
  // RunTool, so the writing needs a thread of its own.
  std::thread writer([this] {
    const int fd = open((dir_ / "in.pipe").c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string text = kTinyText;
    [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
    // Closing the only write end is what gives the converter its end of file.
    close(fd);
  });
  const Result r = RunTool({"--text2dsf", "in.pipe", "pipe.dsf"}, dir_);
  // Joined before any check, because destroying a thread that is still joinable ends the whole
  // test program.
  writer.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "pipe.dsf"), ReadFile(dir_ / "file.dsf"));
}

TEST_F(DsfTool, ADirectoryAsOutputIsRefusedAndKept) {
  dsftest::WriteFile(dir_ / "tiny.txt", kTinyText);
  fs::create_directory(dir_ / "out");
  const Result r = RunTool({"--text2dsf", "tiny.txt", "out"}, dir_);
  EXPECT_EQ(r.status, 1);
  // The complete message is compared, with the output named as it was given on the command line.
  EXPECT_EQ(r.err, "ERROR: cannot write out: it is a directory\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "out"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"out", "tiny.txt"}));
}

TEST_F(DsfTool, ARasterNamedLikeAPathStaysBesideTheText) {
  // Two levels deep, so that a name climbing up with ".." would still land inside the fixture's
  // folder, where the checks below can see it.
  fs::create_directories(dir_ / "a/b");
  dsftest::WriteFile(dir_ / "a/b/px.raw", "\x01\x02\x03\x04");
  dsftest::WriteFile(dir_ / "a/b/evil.txt", RasterText("/../../x", "px.raw"));
  Result r = RunTool({"--text2dsf", "evil.txt", "evil.dsf"}, dir_ / "a/b");
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunTool({"--dsf2text", "evil.dsf", "out.txt"}, dir_ / "a/b");
  ASSERT_EQ(r.status, 0) << r.err;
  // This covers the top folder and the next check covers "a", which may hold nothing but "b".
  EXPECT_EQ(Files(), std::vector<std::string>{"a"});
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "a"), {}), 1);
  // Each slash of the raster name becomes "_", and so does the second dot of each "..": "/../../x"
  // turns into "_.__.__x", placed between the text's name and ".raw".
  EXPECT_EQ(ReadFile(dir_ / "a/b/out.txt._.__.__x.raw"), "\x01\x02\x03\x04");
  // The text must name the side file by its bare name, without a folder in front.
  EXPECT_NE(ReadFile(dir_ / "a/b/out.txt").find(" out.txt._.__.__x.raw\n"), std::string::npos);
}

TEST_F(DsfTool, RasterDataIsFoundBesideTheText) {
  fs::create_directories(dir_ / "sub");
  dsftest::WriteFile(dir_ / "sub/px.raw", "\x01\x02\x03\x04");
  dsftest::WriteFile(dir_ / "sub/in.txt", RasterText("elevation", "px.raw"));
  // The working folder holds no px.raw; the file is found only if its name is taken relative to
  // the folder of in.txt.
  const Result r = RunTool({"--text2dsf", "sub/in.txt", "out.dsf"}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "out.dsf"));
}

TEST_F(DsfTool, RasterDataMustBeARegularFileOfExactlyItsSize) {
  // Nothing writes to this FIFO, so a converter that simply opened it for reading would wait
  // forever instead of reporting it.
  ASSERT_EQ(mkfifo((dir_ / "fifo.raw").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.raw");
  // One byte more and, below, one byte less than the 4 the layer needs: both must be refused, not
  // cut or padded.
  dsftest::WriteFile(dir_ / "long.raw", "\x01\x02\x03\x04\x05");
  dsftest::WriteFile(dir_ / "short.raw", "\x01\x02\x03");
  const std::pair<std::string, std::string> cases[] = {
      {"fifo.raw",
       "ERROR: in.txt: line 14: raster file: cannot read fifo.raw: it is not a regular file\n"},
      {"folder.raw",
       "ERROR: in.txt: line 14: raster file: cannot read folder.raw: it is not a regular "
       "file\n"},
      {"long.raw",
       "ERROR: in.txt: line 14: raster file long.raw holds 5 bytes, but the layer's width x "
       "height x bpp is 4 bytes\n"},
      {"short.raw",
       "ERROR: in.txt: line 14: raster file short.raw holds 3 bytes, but the layer's width x "
       "height x bpp is 4 bytes\n"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    dsftest::WriteFile(dir_ / "in.txt", RasterText("elevation", file));
    const Result r = RunTool({"--text2dsf", "in.txt", "out.dsf"}, dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message);
    // The fault comes up on the last line of the text, and still no output may be left behind.
    EXPECT_FALSE(fs::exists(dir_ / "out.dsf"));
  }
}

TEST_F(DsfTool, SevenZipArchivesAreNamedInTheirErrors) {
  const fs::path data = fs::path(VELTRANA_SOURCE_DIR) / "tests/data/seven_zip";
  // Copied so that the messages show a bare file name and the stored archives are not touched.
  fs::copy_file(data / "readme_then_dsf.7z", dir_ / "tile.7z");
  Result r = RunTool({"--dsf2text", "tile.7z", "tile.txt"}, dir_);
  // An archive is accepted in the place of a DSF, without an option to say so.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(dir_ / "tile.txt").find("TERRAIN_DEF"), std::string::npos);
  fs::copy_file(data / "two_dsfs.7z", dir_ / "two.7z");
  r = RunTool({"--dsf2text", "two.7z", "two.txt"}, dir_);
  EXPECT_EQ(r.status, 1);
  // With two DSFs the converter must not pick one: it names both and writes no text.
  EXPECT_EQ(r.err, "ERROR: two.7z: 7z archive holds 2 DSFs, expected one: other.dsf, tile.dsf\n");
  EXPECT_FALSE(fs::exists(dir_ / "two.txt"));
}

}  // namespace
}  // namespace veltrana::dsftool
