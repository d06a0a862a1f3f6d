#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/large_blocks.h"

// The mesh records of one tile, by the names the stages give them. A triangle is three vertex
// records in a row. An anchor line is the DSF text line by which the copy of the text finds a
// triangle again: its first vertex line in a triangle list, the first line of its step in a
// strip, the centre line in a fan.
//
//   PlanePoints        The captured triangles (WalkDsfTerrain): every triangle of the source
//                      DSF's terrain patches that lies in the closed area or crosses its edge, in
//                      text order.
//   PointIndex         The anchor line of each captured triangle.
//   BadEdgeTris        The area-edge triangles: the captured triangles that cross the area's edge
//                      or enclose one of its corners, copied from PlanePoints in the same order.
//   BadEdgePointIndex  The anchor line of each BadEdgeTris triangle; the new DSF finds the
//                      triangles to replace by it.
//   GoodEdgeTris       One record per BadEdgeTris triangle (CorrectAreaEdgeTriangles): the part of
//                      it outside the area as triangles, which the new DSF writes in its place.
//   BadTris            The captured triangles still to be cut by the images (SortTriangles), fields
//                      0 to 4, S and T empty.
//   GoodTris           The same, when the grid has no images to cut them by.
//   NewGoodTris        Per image, the pieces of BadTris inside it, as fans
//                      (CorrectMultiImageTriangles).
//   FinalGoodTris      Per image, the GoodTris triangles strictly inside it, then its
//                      NewGoodTris pieces (CreateFinalTriangles); later stages make elevations
//                      agree between images and set S, T and the missing normals. The new DSF's
//                      image patches.
//   WaterEdgeTris      Debug only: the captured triangles mixing raster and real elevations.

namespace veltrana {

class DsfText;

inline constexpr int VertexFieldCount = 7;
enum VertexField : int {
  kLon = 0,
  kLat = 1,
  kElevation = 2,
  kNormalX = 3,
  kNormalZ = 4,
  kS = 5,
  kT = 6
};

// How a field's text is held. A computed field is a number whose text is
// FormatNumber(value, 10, 9); a source word (elevation and normals only) is word (field + 2) of a
// DSF line, kept verbatim; an empty field has the empty text.
enum class FieldForm : std::uint8_t { Computed, SourceWord, Empty };

// One vertex: seven text fields, held as the numbers ParseNumber reads from them plus how to
// give back their exact text. A computed zero written "-0.000000000" is held as -0.0, which
// reads back as 0 through Number().
//
// A record takes 64 bytes, as a tile holds millions of them: an empty field holds a NaN of its
// own bits (a NaN stored as a number is made the plain NaN of its sign), and the DSF lines of the
// source words are held once for the elevation and once for the two normals, whose words always
// come from one line, each with its fields' source-word marks in its top bits.
struct VertexRecord {
  // Lines past these cannot be held (a DSF text of a billion lines is tens of gigabytes).
  static constexpr std::uint32_t kMaxElevationLine = (std::uint32_t{1} << 31) - 1;
  static constexpr std::uint32_t kMaxNormalLine = (std::uint32_t{1} << 30) - 1;

  FieldForm Form(int field) const {
    if (field == kElevation) {
      if (elevationLine_ & kElevationWord) return FieldForm::SourceWord;
    } else if (field == kNormalX || field == kNormalZ) {
      if (normalLine_ & (field == kNormalX ? kNormalXWord : kNormalZWord)) {
        return FieldForm::SourceWord;
      }
    }
    return IsEmptyMark(raw_[field]) ? FieldForm::Empty : FieldForm::Computed;
  }
  // The number held for a computed or source-word field, as it was stored.
  double Raw(int field) const { return raw_[field]; }
  // The DSF line (of DsfTextLines) of a source-word field.
  std::uint32_t LineOf(int field) const {
    return field == kElevation ? (elevationLine_ & kMaxElevationLine)
                               : (normalLine_ & kMaxNormalLine);
  }

  // The field as ParseNumber reads its text.
  double Number(int field) const;
  // The field's exact text; source words come from `text`.
  std::string Text(int field, const DsfText& text) const;
  // The same text appended to `out`.
  void AppendText(std::string& out, int field, const DsfText& text) const;
  // Stores a computed value as its text FormatNumber(value, 10, 9) would read back.
  void SetComputed(int field, double value);
  // Stores a value that already is what ParseNumber returns (so its text reads back to it).
  void SetParsed(int field, double parsedValue) {
    ClearWordMark(field);
    raw_[field] = PlainNaN(parsedValue);
  }
  void SetEmpty(int field) {
    ClearWordMark(field);
    raw_[field] = EmptyMark();
  }
  // The field (elevation or a normal) is word (field + 2) of DSF line `line`, which ParseNumber
  // reads as `parsedValue`. The normals' words share one line: a normal set so while the other
  // normal is a source word of another line throws std::logic_error, as does a line past the
  // maximum (std::length_error) or another field.
  void SetSourceWord(int field, std::uint32_t line, double parsedValue);
  // Field `field` takes the exact text of the same field of `from`.
  void CopyField(int field, const VertexRecord& from);
  // The DSF line a captured vertex came from.
  std::uint32_t SourceLine() const { return elevationLine_ & kMaxElevationLine; }

 private:
  static constexpr std::uint32_t kElevationWord = std::uint32_t{1} << 31;
  static constexpr std::uint32_t kNormalXWord = std::uint32_t{1} << 31;
  static constexpr std::uint32_t kNormalZWord = std::uint32_t{1} << 30;
  static constexpr std::uint64_t kEmptyBits = 0x7ff8e3e75ea10001ULL;

  static double EmptyMark() { return std::bit_cast<double>(kEmptyBits); }
  static bool IsEmptyMark(double v) { return std::bit_cast<std::uint64_t>(v) == kEmptyBits; }
  // Any NaN as the plain NaN of its sign, so that no number held reads as the empty mark.
  static double PlainNaN(double v) {
    if (v == v) return v;
    return std::bit_cast<std::uint64_t>(v) >> 63 ? -std::numeric_limits<double>::quiet_NaN()
                                                 : std::numeric_limits<double>::quiet_NaN();
  }
  void ClearWordMark(int field) {
    if (field == kElevation) {
      elevationLine_ &= ~kElevationWord;
    } else if (field == kNormalX) {
      normalLine_ &= ~kNormalXWord;
    } else if (field == kNormalZ) {
      normalLine_ &= ~kNormalZWord;
    }
  }

  std::array<double, VertexFieldCount> raw_{EmptyMark(), EmptyMark(), EmptyMark(), EmptyMark(),
                                            EmptyMark(), EmptyMark(), EmptyMark()};
  std::uint32_t elevationLine_ = 0;
  std::uint32_t normalLine_ = 0;
};
static_assert(sizeof(VertexRecord) == 64);

// Vertices three per triangle; a tile's collections can reach hundreds of megabytes.
using VertexList = std::vector<VertexRecord, LargeBlockAllocator<VertexRecord>>;

// The value a computed field holds for `value`: the number its 9-decimal text reads back as,
// keeping the sign of a zero whose text carries a minus sign.
double ComputedFieldValue(double value);

// Fields `first` to `last` of a vertex joined by single spaces.
std::string JoinFields(const VertexRecord& v, int first, int last, const DsfText& text);
// The same, appended to `out`.
void AppendFields(std::string& out, const VertexRecord& v, int first, int last,
                  const DsfText& text);

// Longitude and latitude of the DSF lines the terrain walk read as vertices, by line, so that
// the new DSF's copy of the same lines need not read them again. It is only a cache: a line not
// stored is simply read again, and a copy starts out empty.
class LineCoordinates {
 public:
  LineCoordinates() = default;
  explicit LineCoordinates(std::size_t lines)
      : xy_(lines * 2 * sizeof(double)), known_(LargeBuffer::Zeroed(lines)), lines_(lines) {}
  LineCoordinates(const LineCoordinates&) {}
  LineCoordinates& operator=(const LineCoordinates& other) {
    if (this != &other) *this = LineCoordinates();
    return *this;
  }
  LineCoordinates(LineCoordinates&&) noexcept = default;
  LineCoordinates& operator=(LineCoordinates&&) noexcept = default;

  bool Find(std::size_t line, double& x, double& y) const {
    if (line >= lines_ || known_.data()[line] == 0) return false;
    const auto* xy = reinterpret_cast<const double*>(xy_.data());
    x = xy[2 * line];
    y = xy[2 * line + 1];
    return true;
  }
  // Threads may store different lines at once.
  void Store(std::size_t line, double x, double y) {
    if (line >= lines_) return;
    auto* xy = reinterpret_cast<double*>(xy_.data());
    xy[2 * line] = x;
    xy[2 * line + 1] = y;
    known_.data()[line] = 1;
  }

 private:
  LargeBuffer xy_;
  LargeBuffer known_;
  std::size_t lines_ = 0;
};

// The per-tile collections that the stages of one tile share.
struct MeshRecords {
  VertexList PlanePoints;                        // 3 per captured triangle, capture order
  std::vector<std::uint32_t> PointIndex;         // anchor line per captured triangle
  VertexList BadEdgeTris;                        // 3 per area-edge triangle
  std::vector<std::uint32_t> BadEdgePointIndex;  // anchor line per area-edge triangle
  int TerrainDefCount = 0;
  int TerrainDefInsertLine = 0;
  VertexList GoodTris;                       // 3 per triangle, fields 0 to 4
  VertexList BadTris;                        // 3 per triangle, fields 0 to 4
  std::vector<std::uint32_t> WaterEdgeTris;  // triangles of PlanePoints (debug only)

  // One record per BadEdgeTris entry, same order: the part of that triangle outside the area as
  // triangles, three vertices each (an empty record contributes no triangle).
  std::vector<VertexList> GoodEdgeTris;
  // Per image, index row × LonImages + column (rows south to north, columns west to east): the
  // image's triangles, three vertices each. Empty (no groups at all) until the stage that fills
  // it has run with work to do; then every image has its group, possibly empty.
  std::vector<VertexList> NewGoodTris;
  std::vector<VertexList> FinalGoodTris;
  // The coordinates the terrain walk read, for the new DSF's copy of the text.
  LineCoordinates VertexCoordinates;
  // Debug text of the vertex normals, written out by the driver after the tile.
  std::string TriArrayDebugText;

  // Empties every collection that the driver empties after a tile.
  void Clear();
  // The same, but keeps TriArrayDebugText for the driver to write out after the tile.
  void ClearAllButDebugText();
};

}  // namespace veltrana
