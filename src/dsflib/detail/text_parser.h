#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dsflib/detail/text_blocks.h"
#include "dsflib/detail/text_lines.h"
#include "dsflib/dsf_builder.h"
#include "dsflib/dsf_model.h"
#include "dsflib/number_text.h"
#include "dsflib/text_to_dsf.h"

namespace veltrana::dsflib::detail {

enum class DefKind { kTerrain, kObject, kPolygon, kNetwork };

// One conversion of DSF text. A first pass reads the tile settings (properties, DIVISIONS,
// HEIGHTS); the second hands each line to the handler of its keyword, which checks the line
// against the open patch, primitive, polygon or road segment and feeds the builder. On a big
// text, worker threads split the lines and read the vertices' numbers ahead of the second pass
// (BlockReader); the handlers still run one line after the other, in text order.
class TextParser {
 public:
  TextParser(std::string_view text, SizedFileLoader load, const TextParseOptions& options)
      : text_(text), load_(std::move(load)), options_(options) {}

  DsfFile Run();

  // The same conversion with the lines handed over one by one (TextLineConverter): first every
  // settings line of the text, in order, then every line of the text, in order.
  void StreamSetting(std::string_view line, std::size_t number);
  void StreamLine(std::string_view raw);
  void StreamPatchVertex(const double* values, std::size_t count);
  DsfFile FinishStream();

  // The index of `word` in the keyword table, or LineRecord::kNoKeyword. The two keywords whose
  // lines hold only numbers, read ahead by the workers:
  static std::uint8_t KeywordIndex(std::string_view word);
  static constexpr std::uint8_t kPatchVertex = 0;
  static constexpr std::uint8_t kPolygonPoint = 10;

 private:
  using Handler = void (TextParser::*)(std::string_view rest);
  struct Keyword {
    std::string_view name;
    Handler handle;
  };
  struct TileBound {
    std::optional<double> value;
    std::size_t line = 0;
  };
  static const Keyword kKeywords[];

  [[noreturn]] void Fail(std::size_t line, const std::string& what) const;
  [[noreturn]] void Fail(const std::string& what) const;

  // Field readers (text_keywords.cpp; Real inline, as it runs for every coordinate).
  void Words(std::string_view rest, std::size_t n, const char* keyword);
  double Real(std::size_t k, const char* what) {
    double v = 0.0;
    if (!ParseReal(words_[k], v)) NotANumber(k, what);
    return v;
  }
  [[noreturn]] void NotANumber(std::size_t k, const char* what) const;
  long long Int(std::size_t k, const char* what, long long lo, long long hi);
  void Reals(std::size_t from, std::size_t n, double* out);

  // The passes and final checks (text_to_dsf.cpp).
  std::size_t ReadLines();
  std::size_t ReadBlocks(BlockReader& blocks);
  void ScanSettings(std::size_t threads);
  void ScanSetting(std::string_view line);
  void ScanProperty(std::string_view rest, std::array<TileBound, 4>& bounds);
  void StartLines();
  void StartStream();
  DsfFile Close();
  void SetTileBounds(const std::array<TileBound, 4>& bounds);
  void UseDefinition(DefKind kind, long long index);
  void CheckDefinitions() const;
  void NotInside(const char* keyword) const;
  void EndPrimitive();
  void EndPatch();

  // Second pass: one handler per keyword (text_keywords.cpp).
  void Line(std::string_view line);
  void Handle(const LineRecord& record, const double* values);
  void Ignore(std::string_view rest);
  void PatchVertex(std::string_view rest);
  void BeginPrimitive(std::string_view rest);
  void EndPrimitiveLine(std::string_view rest);
  void BeginPatch(std::string_view rest);
  void EndPatchLine(std::string_view rest);
  void Object(std::string_view rest);
  void ObjectMsl(std::string_view rest);
  void ObjectAgl(std::string_view rest);
  void Object3d(std::string_view rest, const char* keyword, ObjectKind kind);
  void BeginPolygon(std::string_view rest);
  void BeginWinding(std::string_view rest);
  void PolygonPoint(std::string_view rest);
  void EndWinding(std::string_view rest);
  void EndPolygon(std::string_view rest);
  void BeginSegment(std::string_view rest);
  void BeginSegmentCurved(std::string_view rest);
  void StartSegment(std::string_view rest, bool curved);
  void ShapePoint(std::string_view rest);
  void ShapePointCurved(std::string_view rest);
  void AddShapePoint(std::string_view rest, bool curved);
  void EndSegment(std::string_view rest);
  void EndSegmentCurved(std::string_view rest);
  void CloseSegment(std::string_view rest, bool curved);
  void Filter(std::string_view rest);
  void TerrainDef(std::string_view rest);
  void ObjectDef(std::string_view rest);
  void PolygonDef(std::string_view rest);
  void NetworkDef(std::string_view rest);
  void RasterDef(std::string_view rest);
  void Definition(std::string_view rest, const char* keyword, std::vector<std::string>& table);
  void SegmentPoint(std::size_t from, bool junction);
  void RasterData(std::string_view rest);
  RasterLayer RasterFields(std::string_view& rest);

  std::string_view text_;
  SizedFileLoader load_;
  TextParseOptions options_;
  DsfFile dsf_;
  TileSettings tile_{0, 1, 0, 1, 8, 1.0, 0.0};
  std::optional<DsfBuilder> builder_;
  std::size_t line_ = 0;
  std::vector<std::string_view> words_;
  double point_[16] = {};
  std::array<TileBound, 4> bounds_;  // west, east, south, north
  // A conversion fed line by line: the settings lines given first, and how many of them the
  // lines have met again so far.
  bool streamStarted_ = false;
  std::vector<std::string> streamSettings_;
  std::size_t settingsMet_ = 0;
  std::array<std::pair<long long, std::size_t>, 4> used_{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};

  bool inPatch_ = false;
  bool inPrimitive_ = false;
  std::size_t depth_ = 0;
  std::size_t patchLine_ = 0;
  std::size_t primitiveLine_ = 0;
  std::size_t primitiveSize_ = 0;
  int primitiveType_ = 0;

  bool inPolygon_ = false;
  bool inWinding_ = false;
  std::size_t polygonLine_ = 0;
  std::uint32_t polygonDef_ = 0;
  std::uint32_t polygonParam_ = 0;
  std::size_t polygonDepth_ = 2;
  std::vector<std::vector<double>> windings_;

  bool inSegment_ = false;
  bool segmentCurved_ = false;
  std::size_t segmentLine_ = 0;
  std::uint32_t segmentDef_ = 0;
  std::uint32_t segmentSubtype_ = 0;
  std::vector<double> segment_;
};

// TextToDsfWithSizes with the given way of reading the text.
DsfFile TextToDsfWithOptions(std::string_view text, const SizedFileLoader& loadFile,
                             const TextParseOptions& options);

}  // namespace veltrana::dsflib::detail
