#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/number_text.h"
#include "model/dsf_text.h"
#include "model/mesh_records.h"

namespace veltrana {

// Longitude and latitude of vertex lines, parsed once per line: strips and fans use a line in up
// to three triangles. Lines may also be looked up in, or kept for later in, the tile's
// LineCoordinates.
class CoordinateCache {
 public:
  CoordinateCache() = default;
  // Looks lines up in `known` before reading them.
  explicit CoordinateCache(const LineCoordinates* known) : known_(known) {}
  // Keeps the lines it reads below `keepBelow` in `keep`.
  CoordinateCache(LineCoordinates* keep, std::size_t keepBelow)
      : keep_(keep), keepBelow_(keepBelow) {}

  void Get(const DsfText& L, std::uint32_t line, double& x, double& y) {
    Entry& e = entries_[line % kSize];
    if (!e.valid || e.line != line) {
      e.line = line;
      e.valid = true;
      if (known_ == nullptr || !known_->Find(line, e.x, e.y)) {
        const auto words = FirstWords<3>(L.Line(line));
        e.x = ParseNumberStatus(words[1]).value;
        e.y = ParseNumberStatus(words[2]).value;
        if (keep_ != nullptr && line < keepBelow_) keep_->Store(line, e.x, e.y);
      }
    }
    x = e.x;
    y = e.y;
  }

 private:
  struct Entry {
    std::uint32_t line = 0;
    double x = 0.0;
    double y = 0.0;
    bool valid = false;
  };
  static constexpr std::uint32_t kSize = 8;
  std::array<Entry, kSize> entries_{};
  const LineCoordinates* known_ = nullptr;
  LineCoordinates* keep_ = nullptr;
  std::size_t keepBelow_ = 0;
};

enum class PrimitiveType { Triangles = 0, Strip = 1, Fan = 2 };

// The keywords that the terrain walk and the new DSF's copy of the text both look for.
inline constexpr Keyword kBeginPatchKeyword("BEGIN_PATCH");
inline constexpr Keyword kEndPatchKeyword("END_PATCH");
inline constexpr Keyword kTrianglesKeyword("BEGIN_PRIMITIVE 0");
inline constexpr Keyword kStripKeyword("BEGIN_PRIMITIVE 1");
inline constexpr Keyword kFanKeyword("BEGIN_PRIMITIVE 2");
inline constexpr Keyword kEndPrimitiveKeyword("END_PRIMITIVE");

// A line position beyond the last line counts as a line holding every end keyword, so no search
// or walk ever reads past the text.
inline bool IsEndLine(const DsfText& L, std::size_t i, const Keyword& keyword) {
  return i >= L.size() || keyword.In(L.Line(i));
}
inline bool IsEndPrimitiveLine(const DsfText& L, std::size_t i) {
  return IsEndLine(L, i, kEndPrimitiveKeyword);
}

// Walks the triangles of the primitive whose header is line b, in text order, calling
// triangle(a, b, c, anchor, first) with the three vertex lines in vertex order, the anchor line
// and the first line of the triangle as written (a strip's second triangle starts one line on).
// Every primitive yields its first triangle: the end test follows it. Strips swap the last two
// vertices of every second triangle. Returns where the walk stopped: the END_PRIMITIVE line of a
// triangle list or a fan, and for a strip the line of the last step's first vertex.
template <typename TriangleFn>
std::size_t WalkPrimitive(const DsfText& L, std::size_t b, PrimitiveType type,
                          TriangleFn&& triangle) {
  if (type == PrimitiveType::Triangles) {
    std::size_t v = b + 1;
    do {
      triangle(v, v + 1, v + 2, v, v);
      v += 3;
    } while (!IsEndPrimitiveLine(L, v));
    return v;
  }
  if (type == PrimitiveType::Strip) {
    std::size_t v = b + 1;
    do {
      if (!IsEndPrimitiveLine(L, v + 1)) {
        triangle(v, v + 1, v + 2, v, v);
        if (!IsEndPrimitiveLine(L, v + 3)) triangle(v + 1, v + 3, v + 2, v, v + 1);
      }
      v += 2;
    } while (!IsEndPrimitiveLine(L, v + 2) && !IsEndPrimitiveLine(L, v + 1));
    return v;
  }
  const std::size_t c = b + 1;
  std::size_t k = 0;
  do {
    triangle(c, c + k + 1, c + k + 2, c, c);
    ++k;
  } while (!IsEndPrimitiveLine(L, c + k + 2));
  return c + k + 2;
}

}  // namespace veltrana
