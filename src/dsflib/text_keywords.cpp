// The second pass of the text-to-DSF conversion: one handler per keyword, and the readers of the
// fields they take.

#include <algorithm>
#include <iterator>
#include <string>

#include "dsflib/detail/text_parser.h"
#include "dsflib/dsf_builder.h"
#include "dsflib/number_text.h"

namespace veltrana::dsflib::detail {

// The handlers by keyword, the most frequent first: lines are matched in this order.
constexpr TextParser::Keyword TextParser::kKeywords[] = {
    {"PATCH_VERTEX", &TextParser::PatchVertex},
    {"BEGIN_PRIMITIVE", &TextParser::BeginPrimitive},
    {"END_PRIMITIVE", &TextParser::EndPrimitiveLine},
    {"BEGIN_PATCH", &TextParser::BeginPatch},
    {"END_PATCH", &TextParser::EndPatchLine},
    {"OBJECT", &TextParser::Object},
    {"OBJECT_MSL", &TextParser::ObjectMsl},
    {"OBJECT_AGL", &TextParser::ObjectAgl},
    {"BEGIN_POLYGON", &TextParser::BeginPolygon},
    {"BEGIN_WINDING", &TextParser::BeginWinding},
    {"POLYGON_POINT", &TextParser::PolygonPoint},
    {"END_WINDING", &TextParser::EndWinding},
    {"END_POLYGON", &TextParser::EndPolygon},
    {"BEGIN_SEGMENT", &TextParser::BeginSegment},
    {"BEGIN_SEGMENT_CURVED", &TextParser::BeginSegmentCurved},
    {"SHAPE_POINT", &TextParser::ShapePoint},
    {"SHAPE_POINT_CURVED", &TextParser::ShapePointCurved},
    {"END_SEGMENT", &TextParser::EndSegment},
    {"END_SEGMENT_CURVED", &TextParser::EndSegmentCurved},
    {"FILTER", &TextParser::Filter},
    {"TERRAIN_DEF", &TextParser::TerrainDef},
    {"OBJECT_DEF", &TextParser::ObjectDef},
    {"POLYGON_DEF", &TextParser::PolygonDef},
    {"NETWORK_DEF", &TextParser::NetworkDef},
    {"RASTER_DEF", &TextParser::RasterDef},
    {"RASTER_DATA", &TextParser::RasterData},
    // Read by the first pass.
    {"PROPERTY", &TextParser::Ignore},
    {"DIVISIONS", &TextParser::Ignore},
    {"HEIGHTS", &TextParser::Ignore},
};

namespace {

// Length and first letter rule out most keywords before any full compare.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && a.front() == b.front() && a == b;
}

}  // namespace

std::uint8_t TextParser::KeywordIndex(std::string_view word) {
  static_assert(kKeywords[kPatchVertex].name == "PATCH_VERTEX");
  static_assert(kKeywords[kPolygonPoint].name == "POLYGON_POINT");
  static_assert(std::size(kKeywords) < LineRecord::kNoKeyword);
  for (std::uint8_t k = 0; k < std::size(kKeywords); ++k)
    if (SameWord(kKeywords[k].name, word)) return k;
  return LineRecord::kNoKeyword;
}

void TextParser::Line(std::string_view line) {
  std::string_view rest = line;
  const std::string_view keyword = NextWord(rest);
  if (const std::uint8_t k = KeywordIndex(keyword); k != LineRecord::kNoKeyword) {
    (this->*kKeywords[k].handle)(rest);
    return;
  }
  // The banner lines of a DSF2TEXT file.
  if (line == "I" || line == "A" || line == "DSF2TEXT" || keyword.substr(0, 3) == "800") return;
  Fail("unknown line \"" + std::string(line.substr(0, 60)) + "\"");
}

// A line a worker read ahead. A vertex or polygon point whose numbers were all read, and as many
// as the open patch or polygon takes, goes straight to the builder; any other line, and any that
// does not fit, takes the handler's own path, which also gives its error.
void TextParser::Handle(const LineRecord& record, const double* values) {
  if (record.keyword == kPatchVertex && inPrimitive_ && record.reals == depth_) {
    std::copy_n(values, depth_, point_);
    builder_->AddPatchVertex(point_);
    ++primitiveSize_;
  } else if (record.keyword == kPolygonPoint && inWinding_ && record.reals == polygonDepth_) {
    std::copy_n(values, polygonDepth_, point_);
    windings_.back().insert(windings_.back().end(), point_, point_ + polygonDepth_);
  } else if (record.keyword != LineRecord::kNoKeyword) {
    const Keyword& k = kKeywords[record.keyword];
    (this->*k.handle)(record.line.substr(k.name.size()));
  } else {
    Line(record.line);
  }
}

void TextParser::Ignore(std::string_view) {}

// --- Fields ---

// Reads exactly `n` words after the keyword.
void TextParser::Words(std::string_view rest, std::size_t n, const char* keyword) {
  words_.clear();
  for (;;) {
    const std::string_view w = NextWord(rest);
    if (w.empty()) break;
    words_.push_back(w);
  }
  if (words_.size() != n)
    Fail(std::string(keyword) + " needs " + std::to_string(n) + " fields, found " +
         std::to_string(words_.size()));
}

void TextParser::NotANumber(std::size_t k, const char* what) const {
  Fail(std::string(what) + " \"" + std::string(words_[k]) + "\" is not a number");
}

long long TextParser::Int(std::size_t k, const char* what, long long lo, long long hi) {
  long long v = 0;
  if (!ParseInteger(words_[k], v))
    Fail(std::string(what) + " \"" + std::string(words_[k]) + "\" is not an integer");
  if (v < lo || v > hi)
    Fail(std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) +
         " to " + std::to_string(hi));
  return v;
}

void TextParser::Reals(std::size_t from, std::size_t n, double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = Real(from + i, "coordinate");
}

// --- Terrain patches ---

void TextParser::PatchVertex(std::string_view rest) {
  if (!inPrimitive_) Fail("PATCH_VERTEX outside a primitive");
  Words(rest, depth_, "PATCH_VERTEX");
  Reals(0, depth_, point_);
  builder_->AddPatchVertex(point_);
  ++primitiveSize_;
}

void TextParser::BeginPrimitive(std::string_view rest) {
  if (!inPatch_) Fail("BEGIN_PRIMITIVE outside a patch (BEGIN_PATCH missing)");
  NotInside("BEGIN_PRIMITIVE");
  Words(rest, 1, "BEGIN_PRIMITIVE");
  primitiveType_ = static_cast<int>(Int(0, "primitive type", 0, 2));
  builder_->BeginPrimitive(primitiveType_);
  inPrimitive_ = true;
  primitiveLine_ = line_;
  primitiveSize_ = 0;
}

void TextParser::EndPrimitiveLine(std::string_view rest) {
  if (!inPrimitive_) Fail("END_PRIMITIVE without BEGIN_PRIMITIVE");
  Words(rest, 0, "END_PRIMITIVE");
  if (primitiveType_ == 0 && primitiveSize_ % 3 != 0)
    Fail(primitiveLine_, "triangle primitive of " + std::to_string(primitiveSize_) +
                             " vertices: the count must be a multiple of 3");
  if (primitiveType_ != 0 && (primitiveSize_ > 255 || (primitiveSize_ > 0 && primitiveSize_ < 3))) {
    const std::string shape = std::string(primitiveType_ == 1 ? "strip" : "fan") + " of " +
                              std::to_string(primitiveSize_) + " vertices: ";
    Fail(primitiveLine_,
         shape + (primitiveSize_ > 255 ? "at most 255 fit" : "at least 3 are needed"));
  }
  EndPrimitive();
}

void TextParser::BeginPatch(std::string_view rest) {
  NotInside("BEGIN_PATCH");
  Words(rest, 5, "BEGIN_PATCH");
  const long long def = Int(0, "terrain definition", 0, 0xFFFFFFFFll);
  const double nearLod = Real(1, "near LOD");
  const double farLod = Real(2, "far LOD");
  const long long flags = Int(3, "patch flags", 0, 255);
  const long long depth = Int(4, "patch depth", 5, 9);
  if (inPatch_) EndPatch();
  UseDefinition(DefKind::kTerrain, def);
  builder_->BeginPatch(static_cast<std::uint32_t>(def), static_cast<float>(nearLod),
                       static_cast<float>(farLod), static_cast<std::uint32_t>(flags),
                       static_cast<unsigned>(depth));
  depth_ = static_cast<std::size_t>(depth);
  inPatch_ = true;
  patchLine_ = line_;
}

void TextParser::EndPatchLine(std::string_view rest) {
  if (!inPatch_) Fail("END_PATCH without BEGIN_PATCH");
  NotInside("END_PATCH");
  Words(rest, 0, "END_PATCH");
  EndPatch();
}

// --- Objects ---

void TextParser::Object(std::string_view rest) {
  NotInside("OBJECT");
  Words(rest, 4, "OBJECT");
  const long long def = Int(0, "object definition", 0, 0xFFFFFFFFll);
  Reals(1, 3, point_);
  UseDefinition(DefKind::kObject, def);
  builder_->AddObject(static_cast<std::uint32_t>(def), point_);
}

void TextParser::ObjectMsl(std::string_view rest) {
  Object3d(rest, "OBJECT_MSL", ObjectKind::kMsl);
}

void TextParser::ObjectAgl(std::string_view rest) {
  Object3d(rest, "OBJECT_AGL", ObjectKind::kAgl);
}

void TextParser::Object3d(std::string_view rest, const char* keyword, ObjectKind kind) {
  NotInside(keyword);
  Words(rest, 5, keyword);
  const long long def = Int(0, "object definition", 0, 0xFFFFFFFFll);
  // The text gives elevation before heading; the pool holds lon, lat, heading, elevation.
  point_[0] = Real(1, "longitude");
  point_[1] = Real(2, "latitude");
  point_[3] = Real(3, "elevation");
  point_[2] = Real(4, "heading");
  UseDefinition(DefKind::kObject, def);
  builder_->AddObject3d(static_cast<std::uint32_t>(def), point_, kind);
}

// --- Polygons ---

void TextParser::BeginPolygon(std::string_view rest) {
  NotInside("BEGIN_POLYGON");
  words_.clear();
  for (;;) {
    const std::string_view w = NextWord(rest);
    if (w.empty()) break;
    words_.push_back(w);
  }
  if (words_.size() != 2 && words_.size() != 3)
    Fail("BEGIN_POLYGON needs a definition, a param and optionally a depth");
  polygonDef_ = static_cast<std::uint32_t>(Int(0, "polygon definition", 0, 0xFFFFFFFFll));
  polygonParam_ = static_cast<std::uint32_t>(Int(1, "polygon param", 0, 65535));
  polygonDepth_ = words_.size() == 3 ? static_cast<std::size_t>(Int(2, "polygon depth", 2, 8)) : 2;
  UseDefinition(DefKind::kPolygon, polygonDef_);
  windings_.clear();
  inPolygon_ = true;
  polygonLine_ = line_;
}

void TextParser::BeginWinding(std::string_view rest) {
  if (!inPolygon_ || inWinding_) Fail("BEGIN_WINDING outside a polygon or inside a winding");
  Words(rest, 0, "BEGIN_WINDING");
  windings_.emplace_back();
  inWinding_ = true;
}

void TextParser::PolygonPoint(std::string_view rest) {
  if (!inWinding_) Fail("POLYGON_POINT outside a winding (BEGIN_WINDING missing)");
  Words(rest, polygonDepth_, "POLYGON_POINT");
  Reals(0, polygonDepth_, point_);
  windings_.back().insert(windings_.back().end(), point_, point_ + polygonDepth_);
}

void TextParser::EndWinding(std::string_view rest) {
  if (!inWinding_) Fail("END_WINDING without BEGIN_WINDING");
  Words(rest, 0, "END_WINDING");
  if (windings_.back().empty()) windings_.pop_back();  // empty windings are dropped
  inWinding_ = false;
}

void TextParser::EndPolygon(std::string_view rest) {
  if (!inPolygon_ || inWinding_) Fail("END_POLYGON outside a polygon or inside a winding");
  Words(rest, 0, "END_POLYGON");
  inPolygon_ = false;
  if (!windings_.empty())
    builder_->AddPolygon(polygonDef_, polygonParam_, static_cast<unsigned>(polygonDepth_),
                         windings_);
}

// --- Road segments ---

void TextParser::BeginSegment(std::string_view rest) {
  StartSegment(rest, false);
}

void TextParser::BeginSegmentCurved(std::string_view rest) {
  StartSegment(rest, true);
}

void TextParser::StartSegment(std::string_view rest, bool curved) {
  NotInside("BEGIN_SEGMENT");
  Words(rest, curved ? 9 : 6, curved ? "BEGIN_SEGMENT_CURVED" : "BEGIN_SEGMENT");
  segmentDef_ = static_cast<std::uint32_t>(Int(0, "network definition", 0, 0xFFFFFFFFll));
  segmentSubtype_ = static_cast<std::uint32_t>(Int(1, "road subtype", 0, 255));
  UseDefinition(DefKind::kNetwork, segmentDef_);
  segmentCurved_ = curved;
  segment_.clear();
  SegmentPoint(2, true);
  inSegment_ = true;
  segmentLine_ = line_;
}

void TextParser::ShapePoint(std::string_view rest) {
  AddShapePoint(rest, false);
}

void TextParser::ShapePointCurved(std::string_view rest) {
  AddShapePoint(rest, true);
}

void TextParser::AddShapePoint(std::string_view rest, bool curved) {
  if (!inSegment_) Fail("SHAPE_POINT outside a road segment (BEGIN_SEGMENT missing)");
  if (curved != segmentCurved_) Fail("a segment's points must all be curved or all straight");
  Words(rest, curved ? 6 : 3, curved ? "SHAPE_POINT_CURVED" : "SHAPE_POINT");
  SegmentPoint(0, false);
}

void TextParser::EndSegment(std::string_view rest) {
  CloseSegment(rest, false);
}

void TextParser::EndSegmentCurved(std::string_view rest) {
  CloseSegment(rest, true);
}

void TextParser::CloseSegment(std::string_view rest, bool curved) {
  if (!inSegment_) Fail("END_SEGMENT without BEGIN_SEGMENT");
  if (curved != segmentCurved_) Fail("a segment's points must all be curved or all straight");
  Words(rest, curved ? 7 : 4, curved ? "END_SEGMENT_CURVED" : "END_SEGMENT");
  SegmentPoint(0, true);
  inSegment_ = false;
  builder_->AddSegment(segmentDef_, segmentSubtype_, segmentCurved_, std::move(segment_));
  segment_.clear();
}

// Reads a road point from words_[from...]; with `junction` the word before it is the node ID.
void TextParser::SegmentPoint(std::size_t from, bool junction) {
  double id = 0.0;
  std::size_t at = from;
  if (junction) {
    id = static_cast<double>(Int(at, "node ID", 1, 0xFFFFFFFFll));
    ++at;
  }
  const std::size_t coords = segmentCurved_ ? 6 : 3;
  Reals(at, coords, point_ + 8);
  const double* p = point_ + 8;
  segment_.insert(segment_.end(), {p[0], p[1], p[2], id});
  if (segmentCurved_) segment_.insert(segment_.end(), {p[3], p[4], p[5]});
}

void TextParser::Filter(std::string_view rest) {
  NotInside("FILTER");
  Words(rest, 1, "FILTER");
  builder_->SetFilter(static_cast<std::int32_t>(Int(0, "filter", -1, 0x7FFFFFFF)));
}

// --- Definitions and rasters ---

void TextParser::TerrainDef(std::string_view rest) {
  Definition(rest, "TERRAIN_DEF", dsf_.terrainDefs);
}

void TextParser::ObjectDef(std::string_view rest) {
  Definition(rest, "OBJECT_DEF", dsf_.objectDefs);
}

void TextParser::PolygonDef(std::string_view rest) {
  Definition(rest, "POLYGON_DEF", dsf_.polygonDefs);
}

void TextParser::NetworkDef(std::string_view rest) {
  Definition(rest, "NETWORK_DEF", dsf_.networkDefs);
}

void TextParser::RasterDef(std::string_view rest) {
  Definition(rest, "RASTER_DEF", dsf_.rasterNames);
}

void TextParser::Definition(std::string_view rest, const char* keyword,
                            std::vector<std::string>& table) {
  // The name is the rest of the line after the blanks that follow the keyword; blanks at its
  // end stay part of it.
  const std::string_view name = SkipBlanks(rest);
  if (name.empty()) Fail(std::string(keyword) + " needs a name");
  table.emplace_back(name);
}

void TextParser::RasterData(std::string_view rest) {
  RasterLayer layer = RasterFields(rest);
  const std::string path(SkipBlanks(rest));
  if (path.empty()) Fail("RASTER_DATA needs the name of the file that holds the samples");
  if (layer.bytesPerSample != 1 && layer.bytesPerSample != 2 && layer.bytesPerSample != 4)
    Fail("RASTER_DATA bpp must be 1, 2 or 4");
  const std::uint64_t size =
      static_cast<std::uint64_t>(layer.width) * layer.height * layer.bytesPerSample;
  std::string data = load_(path, size);
  if (data.size() < size)
    Fail("raster file " + path + " holds " + std::to_string(data.size()) + " bytes, " +
         std::to_string(size) + " are needed");
  data.resize(static_cast<std::size_t>(size));
  layer.data = std::move(data);
  dsf_.rasters.push_back(std::move(layer));
}

// Reads the seven key=value fields of a RASTER_DATA line off the front of `rest`.
RasterLayer TextParser::RasterFields(std::string_view& rest) {
  static const char* const keys[] = {"version", "bpp",   "flags", "width",
                                     "height",  "scale", "offset"};
  double values[7] = {};
  for (int k = 0; k < 7; ++k) {
    const std::string_view word = NextWord(rest);
    const std::string prefix = std::string(keys[k]) + "=";
    if (word.substr(0, prefix.size()) != prefix)
      Fail("RASTER_DATA needs " + prefix + " as field " + std::to_string(k + 1));
    const std::string_view number = word.substr(prefix.size());
    long long integer = 0;
    if (k < 5) {
      const long long most = k == 2 ? 65535 : k < 2 ? 255 : 0xFFFFFFFFll;
      if (!ParseInteger(number, integer) || integer < 0 || integer > most)
        Fail("RASTER_DATA " + prefix + std::string(number) + " is not a valid value");
      values[k] = static_cast<double>(integer);
    } else if (!ParseReal(number, values[k])) {
      Fail("RASTER_DATA " + prefix + std::string(number) + " is not a number");
    }
  }
  RasterLayer layer;
  layer.version = static_cast<std::uint8_t>(values[0]);
  layer.bytesPerSample = static_cast<std::uint8_t>(values[1]);
  layer.flags = static_cast<std::uint16_t>(values[2]);
  layer.width = static_cast<std::uint32_t>(values[3]);
  layer.height = static_cast<std::uint32_t>(values[4]);
  layer.scale = static_cast<float>(values[5]);
  layer.offset = static_cast<float>(values[6]);
  return layer;
}

}  // namespace veltrana::dsflib::detail
