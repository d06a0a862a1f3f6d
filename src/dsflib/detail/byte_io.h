#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dsflib/dsf_error.h"

namespace veltrana::dsflib::detail {

// Reads little-endian numbers from [pos, end) of a byte buffer; running past `end` throws a
// DsfFormatError naming `what` and the absolute offset where the value started.
class ByteReader {
 public:
  ByteReader(std::string_view bytes, std::size_t pos, std::size_t end)
      : bytes_(bytes), pos_(pos), end_(end) {}

  std::size_t Pos() const { return pos_; }
  std::size_t End() const { return end_; }
  std::size_t Remaining() const { return end_ - pos_; }
  bool AtEnd() const { return pos_ >= end_; }

  void Need(std::size_t n, const char* what) const {
    if (n > end_ - pos_) throw DsfFormatError(std::string(what) + " runs past its atom", pos_);
  }
  std::uint8_t U8(const char* what) {
    Need(1, what);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint16_t U16(const char* what) {
    Need(2, what);
    const std::uint16_t v = Raw16(pos_);
    pos_ += 2;
    return v;
  }
  std::uint32_t U32(const char* what) {
    Need(4, what);
    const std::uint32_t v = Raw32(pos_);
    pos_ += 4;
    return v;
  }
  std::int32_t I32(const char* what) { return static_cast<std::int32_t>(U32(what)); }
  float F32(const char* what) { return std::bit_cast<float>(U32(what)); }
  std::string_view Bytes(std::size_t n, const char* what) {
    Need(n, what);
    const std::string_view v = bytes_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  // Unchecked reads for loops that checked the whole run with Need() first.
  std::uint16_t Raw16(std::size_t at) const {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  std::uint32_t Raw32(std::size_t at) const {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  void Skip(std::size_t n) { pos_ += n; }

 private:
  std::string_view bytes_;
  std::size_t pos_;
  std::size_t end_;
};

// Appends little-endian numbers to a byte string.
class ByteWriter {
 public:
  explicit ByteWriter(std::string& out) : out_(out) {}
  void U8(std::uint32_t v) { out_.push_back(static_cast<char>(v & 0xFF)); }
  void U16(std::uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Bytes(std::string_view b) { out_.append(b); }
  std::size_t Size() const { return out_.size(); }
  void Patch32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

 private:
  std::string& out_;
};

}  // namespace veltrana::dsflib::detail
