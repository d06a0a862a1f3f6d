#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>

#include "base/number_text.h"
#include "model/dsf_text.h"
#include "model/mesh_records.h"

namespace veltrana {
namespace {

// What a computed field must hold: the number its 9-decimal text reads back as, with the sign of
// a zero whose text carries one.
double ThroughText(double value) {
  const std::string text = FormatNumber(value, NumberWidth, NumberDecimals);
  const double parsed = ParseNumber(text);
  return (parsed == 0.0 && text[0] == '-') ? -0.0 : parsed;
}

TEST(ComputedFieldValue, IsWhatTheTextReadsBackAs) {
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> values = {0.0,    -0.0,   0.5e-9, -0.5e-9,      1.5e-9,
                                2.5e-9, -32768, 9999.5, 0.1234567895, -88.6437451234,
                                1e15,   -3e6,   180,    1e-300};
  for (int i = 0; i < 200000; ++i) {
    const double scale = std::pow(10.0, static_cast<int>(unit(random) * 8));
    double v = unit(random) * scale;
    // Halfway between two billionths in decimal, as near as a double gets.
    if (i % 4 == 0) v = (std::floor(v * 1e9) + 0.5) / 1e9;
    values.push_back(v);
  }
  for (double v : values) {
    const double fast = ComputedFieldValue(v);
    const double slow = ThroughText(v);
    ASSERT_EQ(std::signbit(fast), std::signbit(slow)) << v;
    ASSERT_EQ(fast, slow) << FormatNumber(v, 1, 17);
  }
}

TEST(VertexRecord, KeepsEachFieldsFormAndLineThroughEveryChange) {
  const DsfText text("PATCH_VERTEX 1 2 10.5 0.25 0.75\nPATCH_VERTEX 1 2 20 -0.5 0.5\n");
  VertexRecord v;
  for (int f = 0; f < VertexFieldCount; ++f) {
    EXPECT_EQ(v.Form(f), FieldForm::Empty) << f;
    EXPECT_EQ(v.Text(f, text), "") << f;
    EXPECT_EQ(v.Number(f), 0.0) << f;
  }
  // A NaN with the bits an empty field holds is still a number held.
  v.SetParsed(kLon, std::bit_cast<double>(std::uint64_t{0x7ff8e3e75ea10001}));
  VertexRecord plainNaN;
  plainNaN.SetParsed(kLon, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(v.Form(kLon), FieldForm::Computed);
  EXPECT_EQ(v.Text(kLon, text), plainNaN.Text(kLon, text));

  v.SetSourceWord(kElevation, 1, 20);
  v.SetSourceWord(kNormalX, 0, 0.25);
  v.SetSourceWord(kNormalZ, 0, 0.75);
  EXPECT_EQ(JoinFields(v, kElevation, kNormalZ, text), "20 0.25 0.75");
  EXPECT_EQ(v.SourceLine(), 1u);
  // The normals' words share their line: one of another line is refused and changes nothing.
  EXPECT_THROW(v.SetSourceWord(kNormalX, 1, -0.5), std::logic_error);
  EXPECT_THROW(v.SetSourceWord(kLon, 0, 1), std::logic_error);
  EXPECT_THROW(v.SetSourceWord(kElevation, VertexRecord::kMaxElevationLine + 1, 1),
               std::length_error);
  EXPECT_THROW(v.SetSourceWord(kNormalZ, VertexRecord::kMaxNormalLine + 1, 1), std::length_error);
  EXPECT_EQ(JoinFields(v, kElevation, kNormalZ, text), "20 0.25 0.75");
  // Once normal Z is computed, normal X may take a word of another line.
  v.SetComputed(kNormalZ, 0.5);
  v.SetSourceWord(kNormalX, 1, -0.5);
  EXPECT_EQ(JoinFields(v, kElevation, kNormalZ, text), "20 -0.5 0.500000000");

  VertexRecord other;
  other.SetSourceWord(kElevation, 0, 10.5);
  v.CopyField(kElevation, other);
  EXPECT_EQ(JoinFields(v, kElevation, kNormalZ, text), "10.5 -0.5 0.500000000");
  v.SetEmpty(kNormalX);
  v.CopyField(kNormalZ, VertexRecord());
  EXPECT_EQ(v.Form(kNormalX), FieldForm::Empty);
  EXPECT_EQ(v.Form(kNormalZ), FieldForm::Empty);
  EXPECT_EQ(v.Number(kElevation), 10.5);
}

// The fields one by one, joined by single spaces.
std::string JoinedOneByOne(const VertexRecord& v, int first, int last, const DsfText& text) {
  std::string line;
  for (int f = first; f <= last; ++f) {
    if (f > first) line += ' ';
    line += v.Text(f, text);
  }
  return line;
}

TEST(AppendFields, JoinsEveryFormOfFieldAsTheFieldsOneByOneDo) {
  const std::string longWord(300, '7');
  const DsfText text("PATCH_VERTEX 1 2 3.25 -0.5 0.125\nPATCH_VERTEX 1 2 " + longWord +
                     " 0 0\nPATCH_VERTEX 1 2 1e3 Nan 12345678901234567890\n");
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double specials[] = {-0.0,
                             1e300,
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             0.5e-9,
                             4.5e6};
  for (int i = 0; i < 20000; ++i) {
    VertexRecord v;
    // The normals' words share a line; the elevation's may be another.
    const auto normalLine = static_cast<std::uint32_t>(random() % 3);
    for (int f = 0; f < VertexFieldCount; ++f) {
      const int form = static_cast<int>(random() % 4);
      if (form == 0 || (form == 1 && (f < kElevation || f > kNormalZ))) {
        v.SetComputed(f, unit(random) * std::pow(10.0, static_cast<int>(random() % 9)));
      } else if (form == 1) {
        const auto line = f == kElevation ? static_cast<std::uint32_t>(random() % 3) : normalLine;
        v.SetSourceWord(f, line, 0.0);
      } else if (form == 2) {
        v.SetEmpty(f);
      } else {
        v.SetParsed(f, specials[random() % std::size(specials)]);
      }
    }
    const int first = static_cast<int>(random() % 3);
    const int last = kNormalZ + static_cast<int>(random() % 3);
    std::string line = "PATCH_VERTEX ";
    AppendFields(line, v, first, last, text);
    ASSERT_EQ(line, "PATCH_VERTEX " + JoinedOneByOne(v, first, last, text)) << i;
  }
}

}  // namespace
}  // namespace veltrana
