#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_samples.h"
#include "dsflib/dsf_vectors.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/seven_zip.h"
#include "support/test_support.h"

namespace veltrana::dsflib {
namespace {

// Atom bytes: the ID as a little-endian number (so its characters appear reversed), length,
// payload.
std::string Atom(const char (&id)[5], const std::string& payload) {
  std::string out{id[3], id[2], id[1], id[0]};
  const auto length = static_cast<std::uint32_t>(payload.size() + 8);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  return out + payload;
}

std::string Dsf(const std::string& atoms, std::int32_t version = 1) {
  std::string out = "XPLNEDSF";
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((static_cast<std::uint32_t>(version) >> (8 * i)) & 0xFF));
  return out + atoms + std::string(16, '\0');  // the footer is not checked
}

std::string Defn() {
  return Atom("DEFN", Atom("TERT", "") + Atom("OBJT", "") + Atom("POLY", "") + Atom("NETW", ""));
}

std::string Minimal(const std::string& commands,
                    const std::string& props = std::string("a\0b\0", 4)) {
  return Dsf(Atom("HEAD", Atom("PROP", props)) + Defn() + Atom("GEOD", "") +
             Atom("CMDS", commands));
}

TEST(DsfReader, ReadsAMinimalFileWithAtomsInAnyOrder) {
  const std::string reordered = Dsf(Atom("CMDS", "") + Atom("GEOD", "") + Atom("XTRA", "skipped") +
                                    Defn() + Atom("HEAD", Atom("PROP", std::string("a\0b\0", 4))));
  const DsfFile dsf = ReadDsf(reordered);
  ASSERT_EQ(dsf.properties.size(), 1u);
  EXPECT_EQ(dsf.properties[0].first, "a");
  EXPECT_EQ(dsf.properties[0].second, "b");
  EXPECT_EQ(ReadDsf(Minimal("")), dsf);
}

TEST(DsfReader, NamesTheFaultAndItsByteOffset) {
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"XPLNEDSX" + std::string(24, '\0'), "not a DSF (no XPLNEDSF cookie) at byte 0"},
      {Dsf(Atom("HEAD", ""), 2), "unsupported DSF version 2 at byte 8"},
      {Dsf(std::string("DAEH\x04\0\0\0", 8)), "atom length 4 is below 8 at byte 12"},
      {Dsf(std::string("DAEH\xff\0\0\0", 8)), "atom runs past its container at byte 12"},
      {Dsf(Atom("HEAD", Atom("PROP", "")) + Defn() + Atom("GEOD", "")),
       "missing CMDS atom at byte 76"},
      {Minimal("", std::string("a\0", 2)), "odd number of property strings (1) at byte 20"},
      {Minimal("", std::string("a", 1)), "PROP string does not end with NUL at byte 28"},
      {Minimal(std::string("\x13", 1)), "unknown command 19 at byte 88"},
      {Minimal(std::string("\x01\x05", 2)), "pool select runs past its atom at byte 89"},
      {Minimal(std::string("\x17\x03\x01\x00", 4)), "index list runs past its atom at byte 90"},
      {Dsf(Atom("HEAD", Atom("PROP", "")) + Defn() +
           Atom("GEOD", Atom("POOL", std::string("\x02\0\0\0\x01\x00\x01\x00\x02\x00", 10))) +
           Atom("CMDS", "")),
       "1 POOL atoms but 0 SCAL atoms at byte 68"},
      {Dsf(Atom("HEAD", Atom("PROP", "")) + Defn() +
           Atom("GEOD", Atom("POOL", std::string("\x02\0\0\0\x01\x07\0\0\0\0", 10)) +
                            Atom("SCAL", std::string(8, '\0'))) +
           Atom("CMDS", "")),
       "unknown plane encoding 7 at byte 89"},
  };
  for (const auto& c : cases) {
    try {
      ReadDsf(c.bytes);
      ADD_FAILURE() << "no error, expected: " << c.message;
    } catch (const DsfFormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(DsfReader, EveryPrefixOfAValidFileGivesAFormatError) {
  const std::string bytes = WriteDsf(dsftest::EveryFeatureDsf());
  ASSERT_NO_THROW(ReadDsf(bytes));
  // One prefix is a whole DSF of its own: the file without its raster atom (DEMS holding a
  // 20-byte DEMI and an 8-byte DEMD), the raster atom's first 16 bytes taking the footer's place.
  // Its raster name stays listed with no layer.
  const std::size_t withoutRasters = bytes.size() - (8 + (8 + 20) + (8 + 8));
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    if (size == withoutRasters) continue;
    EXPECT_THROW(ReadDsf(std::string_view(bytes).substr(0, size)), DsfFormatError)
        << "prefix of " << size;
  }
  const DsfFile read = ReadDsf(std::string_view(bytes).substr(0, withoutRasters));
  EXPECT_EQ(read.rasterNames, std::vector<std::string>{"elevation"});
  EXPECT_TRUE(read.rasters.empty());
}

using Properties = std::vector<std::pair<std::string, std::string>>;

TEST(DsfProperties, ReadsTheFileOnlyUpToTheEndOfHead) {
  const std::string big(100000, 'x');
  const struct {
    const char* what;
    std::string bytes;
    Properties properties;
    std::vector<std::size_t> asked;  // the lengths of start asked for, in order
  } cases[] = {
      {"a small HEAD first, a megabyte after it",
       Minimal(std::string(1 << 20, '\0'), std::string("sim/west\0-89\0sim/overlay\0"
                                                       "1\0",
                                                       27)),
       {{"sim/west", "-89"}, {"sim/overlay", "1"}},
       {65536}},
      {"an atom of 100000 bytes before HEAD",
       Dsf(Atom("XTRA", big) + Atom("HEAD", Atom("PROP", std::string("a\0b\0", 4))) + Defn()),
       {{"a", "b"}},
       {65536, 131072}},
      {"a HEAD of 100000 bytes",
       Minimal("", "k" + std::string(1, '\0') + big + std::string(1, '\0')),
       {{"k", big}},
       {65536, 131072}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::size_t> asked;
    const Properties properties = ReadDsfProperties([&](std::size_t count) {
      asked.push_back(count);
      return c.bytes.substr(0, count);
    });
    EXPECT_EQ(properties, c.properties);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(DsfProperties, NamesTheFaultAndItsByteOffset) {
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"XPLNEDSX" + std::string(24, '\0'), "not a DSF (no XPLNEDSF cookie) at byte 0"},
      {"XPLNED", "not a DSF (no XPLNEDSF cookie) at byte 0"},
      {Dsf(Atom("HEAD", ""), 2), "unsupported DSF version 2 at byte 8"},
      {Dsf(Atom("XTRA", "")).substr(0, 20), "missing HEAD atom at byte 20"},
      {Dsf(std::string("DAEH\x04\0\0\0", 8)), "atom length 4 is below 8 at byte 12"},
      {Dsf(std::string("DAEH\xff\0\0\0", 8)), "atom runs past the end of the file at byte 12"},
      {Dsf(Atom("HEAD", Atom("PORQ", ""))), "missing PROP atom at byte 12"},
      {Minimal("", std::string("a\0", 2)), "odd number of property strings (1) at byte 20"},
  };
  for (const auto& c : cases) {
    try {
      ReadDsfProperties([&](std::size_t count) { return c.bytes.substr(0, count); });
      ADD_FAILURE() << "no error, expected: " << c.message;
    } catch (const DsfFormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(DsfProperties, ReadsARawOrPackedFileAndNamesOneThatIsNoDsf) {
  const testing::TempDir dir;
  const std::string raw = (dir.path() / "raw.dsf").string();
  const std::string dsf = WriteDsf(dsftest::EveryFeatureDsf());
  testing::WriteFile(raw, dsf);
  EXPECT_EQ(ReadDsfFileProperties(raw), dsftest::EveryFeatureDsf().properties);
  const std::string packed =
      (std::filesystem::path(VELTRANA_SOURCE_DIR) / "tests/data/seven_zip/readme_then_dsf.7z")
          .string();
  EXPECT_EQ(ReadDsfFileProperties(packed),
            ReadDsf(UnpackFirstFile(dsftest::ReadFile(packed))).properties);

  const std::string text = (dir.path() / "text.dsf").string();
  testing::WriteFile(text, "I\n800\nDSF2TEXT\n");
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {text, text + ": not a DSF (no XPLNEDSF cookie) at byte 0"},
      {(dir.path() / "gone.dsf").string(),
       (dir.path() / "gone.dsf").string() + ": cannot be read: "},
      {dir.path().string(), dir.path().string() + ": cannot be read: "},
  };
  for (const auto& c : cases) {
    try {
      ReadDsfFileProperties(c.path);
      ADD_FAILURE() << "no error, expected: " << c.message;
    } catch (const DsfError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

TEST(DsfReader, ChecksumCoversEverythingBeforeTheFooter) {
  std::string bytes = WriteDsf(dsftest::EveryFeatureDsf());
  EXPECT_TRUE(DsfChecksumMatches(bytes));
  bytes[20] ^= 1;
  EXPECT_FALSE(DsfChecksumMatches(bytes));
}

}  // namespace
}  // namespace veltrana::dsflib
