#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_vectors.h"
#include "dsflib/seven_zip.h"

namespace veltrana::dsflib {
namespace {

std::string Fixture(const std::string& name) {
  return dsftest::ReadFile(std::filesystem::path(VELTRANA_SOURCE_DIR) / "tests/data/seven_zip" /
                           name);
}

// The error UnpackFirstFile throws for `archive`, or "" when it unpacks.
std::string UnpackError(const std::string& archive, const std::string& name) {
  try {
    UnpackFirstFile(archive, name);
  } catch (const DsfError& e) {
    return e.what();
  }
  return "";
}

TEST(SevenZip, TakesTheDsfEntryWhateverComesBeforeIt) {
  // readme.txt is stored first; the DSF (784 bytes) is found by its name, or else by its first
  // bytes.
  for (const char* name : {"readme_then_dsf.7z", "readme_then_unnamed_dsf.7z"}) {
    SCOPED_TRACE(name);
    const std::string dsf = UnpackFirstFile(Fixture(name), name);
    EXPECT_EQ(dsf.size(), 784u);
    EXPECT_EQ(dsf.substr(0, 8), "XPLNEDSF");
  }
}

TEST(SevenZip, UnpacksTheStartOfTheDsfInAnArchiveFile) {
  const std::string path =
      (std::filesystem::path(VELTRANA_SOURCE_DIR) / "tests/data/seven_zip/readme_then_dsf.7z")
          .string();
  const std::string dsf = UnpackFirstFile(Fixture("readme_then_dsf.7z"));
  EXPECT_EQ(UnpackFirstFileStart(path, 100), dsf.substr(0, 100));
  EXPECT_EQ(UnpackFirstFileStart(path, 1 << 20), dsf);
  const std::string two =
      (std::filesystem::path(VELTRANA_SOURCE_DIR) / "tests/data/seven_zip/two_dsfs.7z").string();
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {two, two + ": 7z archive holds 2 DSFs, expected one: other.dsf, tile.dsf"},
      {two + ".gone", two + ".gone: 7z archive cannot be read: "},
  };
  for (const auto& c : cases) {
    try {
      UnpackFirstFileStart(c.path, 100);
      ADD_FAILURE() << "no error, expected: " << c.message;
    } catch (const DsfError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

TEST(SevenZip, SeveralDsfsAreRefusedAndListed) {
  EXPECT_EQ(UnpackError(Fixture("two_dsfs.7z"), "two.7z"),
            "two.7z: 7z archive holds 2 DSFs, expected one: other.dsf, tile.dsf");
}

TEST(SevenZip, AnEntryClaimingMoreThanAThousandTimesTheArchiveIsRefusedUnread) {
  // 16 MiB of zeros packed into 2640 bytes: more than 1000 times the archive.
  EXPECT_EQ(UnpackError(Fixture("zeros_16mib.7z"), "zeros.7z"),
            "zeros.7z: 7z archive entry zeros.dsf claims 16777216 bytes, more than 2640000, the "
            "most an archive of 2640 bytes may hold");
}

TEST(SevenZip, EntryLimitIsAThousandTimesTheArchiveUpToFourGiB) {
  const struct {
    std::size_t archive;
    std::uint64_t limit;
  } cases[] = {
      {0, 0},
      {2640, 2640000},
      {4294967, 4294967000},
      {4294968, std::uint64_t{4} << 30},
      {std::size_t{1} << 30, std::uint64_t{4} << 30},
  };
  for (const auto& c : cases) EXPECT_EQ(SevenZipEntryLimit(c.archive), c.limit) << c.archive;
}

TEST(SevenZip, EveryCutArchiveFailsNamingTheArchiveAndTheReason) {
  const std::string archive = Fixture("readme_then_dsf.7z");
  const std::string head = "cut.7z: 7z archive cannot be read: ";
  for (std::size_t size = 6; size < archive.size(); ++size) {
    SCOPED_TRACE(size);
    const std::string error = UnpackError(archive.substr(0, size), "cut.7z");
    EXPECT_EQ(error.rfind(head, 0), 0u) << error;
    EXPECT_GT(error.size(), head.size() + 10) << error;
    EXPECT_EQ(error.find("unknown error"), std::string::npos) << error;
    EXPECT_EQ(error.find("no message"), std::string::npos) << error;
  }
  // Where libarchive has no words, the start header tells how long the archive should be.
  EXPECT_EQ(UnpackError(archive.substr(0, 20), "cut.7z"),
            head + "it is cut short: 20 bytes, less than the 32-byte 7z start header");
  EXPECT_EQ(UnpackError(archive.substr(0, 100), "cut.7z"),
            head + "it is cut short: its start header announces 560 bytes, it holds 100");
}

TEST(SevenZip, LibarchivesOwnMessageIsPassedOn) {
  std::string archive = Fixture("readme_then_dsf.7z");
  archive[archive.size() - 10] ^= 0x55;  // the header no longer matches its CRC
  EXPECT_EQ(UnpackError(archive, "bad.7z"),
            "bad.7z: 7z archive cannot be read: Malformed 7-Zip archive");
}

}  // namespace
}  // namespace veltrana::dsflib
