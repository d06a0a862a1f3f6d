// The reference converter's golden vectors, run through the library in memory.
#include <map>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/dsf_vectors.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/seven_zip.h"
#include "dsflib/text_to_dsf.h"

namespace veltrana::dsflib {
namespace {

using dsftest::ReadFile;
using dsftest::VectorsDir;

struct TextResult {
  std::string text;
  std::map<std::string, std::string> rasters;
};

TextResult ToText(const DsfFile& dsf) {
  TextResult out;
  out.text = DsfTextBanner("test");
  DsfTextOptions options;
  options.fileLabel = "expected.dsf";
  options.rasterBase = "expected.txt";
  WriteDsfText(
      dsf, options, [&](std::string_view piece) { out.text += piece; },
      [&](const std::string& name, std::string_view samples) { out.rasters[name] = samples; });
  return out;
}

DsfFile FromInput(const std::filesystem::path& folder) {
  return TextToDsf(ReadFile(folder / "input.txt"), [&](const std::string& path) {
    if (!std::filesystem::exists(folder / path)) throw DsfError("no file " + path);
    return ReadFile(folder / path);
  });
}

class GoldenVector : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    VELTRANA_SKIP_WITHOUT_DSF_VECTORS();
    folder_ = VectorsDir() / GetParam();
  }
  std::filesystem::path folder_;
};

TEST_P(GoldenVector, DsfToTextReproducesTheExpectedTextAndRasterFiles) {
  const TextResult result = ToText(ReadDsf(ReadFile(folder_ / "expected.dsf")));
  EXPECT_EQ(dsftest::ComparableLines(result.text),
            dsftest::ComparableLines(ReadFile(folder_ / "expected.txt")));
  for (const auto& [name, samples] : result.rasters)
    EXPECT_EQ(samples, ReadFile(folder_ / name)) << name;
}

TEST_P(GoldenVector, SevenZipPackedDsfGivesTheSameText) {
  const std::string packed = ReadFile(folder_ / "expected.packed.dsf");
  ASSERT_TRUE(LooksLikeSevenZip(packed));
  EXPECT_EQ(UnpackFirstFile(packed), ReadFile(folder_ / "expected.dsf"));
}

TEST_P(GoldenVector, TextToDsfGivesTheExpectedTextOnceDecoded) {
  const std::string bytes = WriteDsf(FromInput(folder_));
  const TextResult result = ToText(ReadDsf(bytes));
  dsftest::ExpectSameDecodedText(result.text, ReadFile(folder_ / "expected.txt"),
                                 ReadFile(folder_ / "input.txt"));
  for (const auto& [name, samples] : result.rasters)
    EXPECT_EQ(samples, ReadFile(folder_ / name)) << name;
}

TEST_P(GoldenVector, WrittenDsfRereadsAsTheSameModelWithAValidFooter) {
  const DsfFile built = FromInput(folder_);
  const std::string bytes = WriteDsf(built);
  EXPECT_TRUE(DsfChecksumMatches(bytes));
  EXPECT_EQ(ReadDsf(bytes), built);

  const DsfFile reference = ReadDsf(ReadFile(folder_ / "expected.dsf"));
  EXPECT_EQ(ReadDsf(WriteDsf(reference)), reference);
}

INSTANTIATE_TEST_SUITE_P(Vectors, GoldenVector, ::testing::ValuesIn(dsftest::GoodCases()));

TEST(GoldenVectorsFooter, ReferenceDsfsCarryTheMd5OfTheirBytes) {
  VELTRANA_SKIP_WITHOUT_DSF_VECTORS();
  for (const std::string& name : dsftest::GoodCases())
    EXPECT_TRUE(DsfChecksumMatches(ReadFile(VectorsDir() / name / "expected.dsf"))) << name;
}

}  // namespace
}  // namespace veltrana::dsflib
