#include "dsflib/plane_codec.h"

#include <vector>

namespace veltrana::dsflib {
namespace {

std::uint32_t ReadValue(const detail::ByteReader& in, std::size_t at, int width) {
  return width == 2 ? in.Raw16(at) : in.Raw32(at);
}

void ReadRuns(detail::ByteReader& in, std::uint32_t count, int width, std::uint32_t* out) {
  std::uint32_t produced = 0;
  while (produced < count) {
    const std::size_t runStart = in.Pos();
    const std::uint8_t head = in.U8("run header");
    const std::uint32_t n = head & 0x7Fu;
    if (n == 0) throw DsfFormatError("run of length 0 in a point pool", runStart);
    if (n > count - produced) throw DsfFormatError("run overshoots its point pool plane", runStart);
    if (head & 0x80u) {
      in.Need(static_cast<std::size_t>(width), "repeat run");
      const std::uint32_t v = ReadValue(in, in.Pos(), width);
      in.Skip(static_cast<std::size_t>(width));
      for (std::uint32_t i = 0; i < n; ++i) out[produced++] = v;
    } else {
      in.Need(static_cast<std::size_t>(n) * width, "literal run");
      for (std::uint32_t i = 0; i < n; ++i) {
        out[produced++] = ReadValue(in, in.Pos(), width);
        in.Skip(static_cast<std::size_t>(width));
      }
    }
  }
}

void PrefixSum(std::uint32_t* values, std::uint32_t count, int width) {
  const std::uint32_t mask = width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    sum = (sum + values[i]) & mask;
    values[i] = sum;
  }
}

void PutValue(std::string& out, std::uint32_t v, int width) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  if (width == 4) {
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    out.push_back(static_cast<char>((v >> 24) & 0xFF));
  }
}

void WriteRuns(std::string& out, const std::uint32_t* v, std::uint32_t count, int width) {
  std::uint32_t i = 0;
  while (i < count) {
    std::uint32_t same = 1;
    while (i + same < count && same < 127 && v[i + same] == v[i]) ++same;
    if (same >= 2) {
      out.push_back(static_cast<char>(0x80 | same));
      PutValue(out, v[i], width);
      i += same;
      continue;
    }
    std::uint32_t n = 1;
    while (i + n < count && n < 127 && !(i + n + 1 < count && v[i + n] == v[i + n + 1])) ++n;
    out.push_back(static_cast<char>(n));
    for (std::uint32_t k = 0; k < n; ++k) PutValue(out, v[i + k], width);
    i += n;
  }
}

}  // namespace

void DecodePlane(detail::ByteReader& in, PlaneEncoding encoding, std::uint32_t count, int width,
                 std::uint32_t* out) {
  switch (encoding) {
    case PlaneEncoding::kRaw:
    case PlaneEncoding::kDifferenced:
      in.Need(static_cast<std::size_t>(count) * width, "point pool plane");
      for (std::uint32_t i = 0; i < count; ++i) {
        out[i] = ReadValue(in, in.Pos(), width);
        in.Skip(static_cast<std::size_t>(width));
      }
      break;
    case PlaneEncoding::kRunLength:
    case PlaneEncoding::kRunLengthDifferenced:
      ReadRuns(in, count, width, out);
      break;
  }
  if (encoding == PlaneEncoding::kDifferenced || encoding == PlaneEncoding::kRunLengthDifferenced) {
    PrefixSum(out, count, width);
  }
}

void EncodePlane(std::string& out, PlaneEncoding encoding, const std::uint32_t* values,
                 std::uint32_t count, int width) {
  const bool differenced =
      encoding == PlaneEncoding::kDifferenced || encoding == PlaneEncoding::kRunLengthDifferenced;
  std::vector<std::uint32_t> diffs;
  const std::uint32_t* v = values;
  if (differenced) {
    const std::uint32_t mask = width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    diffs.resize(count);
    std::uint32_t prev = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      diffs[i] = (values[i] - prev) & mask;
      prev = values[i];
    }
    v = diffs.data();
  }
  if (encoding == PlaneEncoding::kRaw || encoding == PlaneEncoding::kDifferenced) {
    for (std::uint32_t i = 0; i < count; ++i) PutValue(out, v[i], width);
  } else {
    WriteRuns(out, v, count, width);
  }
}

}  // namespace veltrana::dsflib
