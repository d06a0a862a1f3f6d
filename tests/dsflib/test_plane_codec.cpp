#include <gtest/gtest.h>

#include "dsflib/dsf_error.h"
#include "dsflib/plane_codec.h"

namespace veltrana::dsflib {
namespace {

struct CodecCase {
  PlaneEncoding encoding;
  int width;
  std::vector<std::uint32_t> values;
};

std::vector<std::uint32_t> Decode(const std::string& bytes, PlaneEncoding encoding,
                                  std::uint32_t count, int width) {
  detail::ByteReader in(bytes, 0, bytes.size());
  std::vector<std::uint32_t> out(count);
  DecodePlane(in, encoding, count, width, out.data());
  EXPECT_TRUE(in.AtEnd());
  return out;
}

class PlaneRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(PlaneRoundTrip, DecodesWhatItEncoded) {
  const CodecCase& c = GetParam();
  std::string bytes;
  EncodePlane(bytes, c.encoding, c.values.data(), static_cast<std::uint32_t>(c.values.size()),
              c.width);
  EXPECT_EQ(Decode(bytes, c.encoding, static_cast<std::uint32_t>(c.values.size()), c.width),
            c.values);
}

std::vector<std::uint32_t> LongRun() {
  std::vector<std::uint32_t> v(300, 7);  // longer than one run can hold
  for (std::uint32_t i = 0; i < 200; ++i) v.push_back((i * 977) & 0xFFFF);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, PlaneRoundTrip,
    ::testing::Values(CodecCase{PlaneEncoding::kRaw, 2, {0, 65535, 12, 12}},
                      CodecCase{PlaneEncoding::kDifferenced, 2, {65535, 0, 1, 65534}},  // wraps
                      CodecCase{PlaneEncoding::kRunLength, 2, LongRun()},
                      CodecCase{PlaneEncoding::kRunLengthDifferenced, 2, LongRun()},
                      CodecCase{PlaneEncoding::kRaw, 4, {0, 4294967295u, 7}},
                      CodecCase{PlaneEncoding::kDifferenced, 4, {4294967295u, 0, 3}},
                      CodecCase{PlaneEncoding::kRunLength, 4, LongRun()},
                      CodecCase{PlaneEncoding::kRunLengthDifferenced, 4, {}}));

TEST(PlaneCodec, RunLengthStartsARepeatRunAtTwoEqualValues) {
  const std::vector<std::uint32_t> values{1, 2, 2, 3};
  std::string bytes;
  EncodePlane(bytes, PlaneEncoding::kRunLength, values.data(), 4, 2);
  EXPECT_EQ(bytes, std::string("\x01\x01\x00\x82\x02\x00\x01\x03\x00", 9));
}

TEST(PlaneCodec, DifferencedDecodingWrapsAtTheValueWidth) {
  // Differences 0xFFFF, 2: 65535, then 65535 + 2 wraps to 1.
  EXPECT_EQ(Decode(std::string("\xff\xff\x02\x00", 4), PlaneEncoding::kDifferenced, 2, 2),
            (std::vector<std::uint32_t>{65535, 1}));
}

TEST(PlaneCodec, RejectsRunsOfLengthZeroAndRunsPastThePlane) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\x80\x01\x00", 3), "run of length 0 in a point pool at byte 0"},
      {std::string("\x83\x01\x00", 3), "run overshoots its point pool plane at byte 0"},
      {std::string("\x02\x01\x00", 3), "literal run runs past its atom at byte 1"},
  };
  for (const auto& [bytes, message] : cases) {
    detail::ByteReader in(bytes, 0, bytes.size());
    std::vector<std::uint32_t> out(2);
    try {
      DecodePlane(in, PlaneEncoding::kRunLength, 2, 2, out.data());
      ADD_FAILURE() << "no error for " << message;
    } catch (const DsfFormatError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace veltrana::dsflib
