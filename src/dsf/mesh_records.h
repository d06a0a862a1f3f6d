#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrana {

class DsfText;

inline constexpr int VertexFieldCount = 7;
enum VertexField : int { kLon = 0, kLat = 1, kElevation = 2, kNormalX = 3, kNormalZ = 4, kS = 5, kT = 6 };

// How a field's text is held. A computed field is a number whose text is
// FormatNumber(value, 10, 9); a source word is word (field + 2) of the vertex's DSF line, kept
// verbatim; an empty field has the empty text.
enum class FieldForm : std::uint8_t { Computed, SourceWord, Empty };

// One vertex: seven text fields, held as the numbers ParseNumber reads from them plus how to
// give back their exact text. A computed zero written "-0.000000000" is held as -0.0, which
// reads back as 0 through Number().
struct VertexRecord {
  std::array<double, VertexFieldCount> raw{};
  std::uint32_t sourceLine = 0;  // DsfTextLines line of the SourceWord fields
  std::array<FieldForm, VertexFieldCount> form{FieldForm::Empty, FieldForm::Empty,
                                               FieldForm::Empty, FieldForm::Empty,
                                               FieldForm::Empty, FieldForm::Empty,
                                               FieldForm::Empty};

  // The field as ParseNumber reads its text.
  double Number(int field) const;
  // The field's exact text; source words come from `text`.
  std::string Text(int field, const DsfText& text) const;
  // Stores a computed value as its text FormatNumber(value, 10, 9) would read back.
  void SetComputed(int field, double value);
  // Stores a value that already is what ParseNumber returns (so its text reads back to it).
  void SetParsed(int field, double parsedValue) {
    raw[field] = parsedValue;
    form[field] = FieldForm::Computed;
  }
  void SetEmpty(int field) {
    raw[field] = 0.0;
    form[field] = FieldForm::Empty;
  }
};

// The value a computed field holds for `value`: the number its 9-decimal text reads back as,
// keeping the sign of a zero whose text carries a minus sign.
double ComputedFieldValue(double value);

// Fields `first` to `last` of a vertex joined by single spaces.
std::string JoinFields(const VertexRecord& v, int first, int last, const DsfText& text);

// The per-tile collections that the stages of one tile share.
struct MeshRecords {
  std::vector<VertexRecord> PlanePoints;         // 3 per captured triangle, capture order
  std::vector<std::uint32_t> PointIndex;         // anchor line per captured triangle
  std::vector<VertexRecord> BadEdgeTris;         // 3 per area-edge triangle
  std::vector<std::uint32_t> BadEdgePointIndex;  // anchor line per area-edge triangle
  int TerrainDefCount = 0;
  int TerrainDefInsertLine = 0;
  std::vector<VertexRecord> GoodTris;            // 3 per triangle, fields 0 to 4
  std::vector<VertexRecord> BadTris;             // 3 per triangle, fields 0 to 4
  std::vector<std::uint32_t> WaterEdgeTris;      // triangles of PlanePoints (debug only)

  // Empties every collection that the driver empties after a tile.
  void Clear();
};

}  // namespace veltrana
