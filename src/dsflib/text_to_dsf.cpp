#include "dsflib/text_to_dsf.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "dsflib/dsf_builder.h"
#include "dsflib/dsf_error.h"
#include "dsflib/number_text.h"

namespace veltrana::dsflib {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Splits off the first word.
std::string_view NextWord(std::string_view& s) {
  s = SkipBlanks(s);
  std::size_t n = 0;
  while (n < s.size() && !IsBlank(s[n])) ++n;
  const std::string_view word = s.substr(0, n);
  s.remove_prefix(n);
  return word;
}

// Walks the text line by line: CR removed, leading blanks skipped, everything from '#' dropped.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    while (pos_ < text_.size()) {
      const std::size_t stop = text_.find('\n', pos_);
      const std::size_t end = stop == std::string_view::npos ? text_.size() : stop;
      std::string_view raw = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
      ++number_;
      if (const std::size_t hash = raw.find('#'); hash != std::string_view::npos)
        raw = raw.substr(0, hash);
      while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) raw.remove_suffix(1);
      raw = SkipBlanks(raw);
      if (raw.empty()) continue;
      line = raw;
      return true;
    }
    return false;
  }
  std::size_t Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

struct TileBound {
  std::optional<double> value;
  std::size_t line = 0;
};

enum class DefKind { kTerrain, kObject, kPolygon, kNetwork };

class Parser {
 public:
  Parser(std::string_view text, SizedFileLoader load) : text_(text), load_(std::move(load)) {}

  DsfFile Run() {
    ScanSettings();
    builder_.emplace(tile_);
    Lines lines(text_);
    std::string_view line;
    while (lines.Next(line)) {
      line_ = lines.Number();
      try {
        Line(line);
      } catch (const DsfTextError&) {
        throw;
      } catch (const DsfError& e) {
        throw DsfTextError(line_, e.what());
      }
    }
    line_ = lines.Number();
    if (inWinding_ || inPolygon_)
      Fail(polygonLine_, "polygon is not closed (END_WINDING / END_POLYGON missing)");
    if (inSegment_) Fail(segmentLine_, "road segment is not closed (END_SEGMENT missing)");
    // A missing END_PRIMITIVE / END_PATCH at the end of the text closes them.
    if (inPrimitive_) EndPrimitive();
    if (inPatch_) EndPatch();
    CheckDefinitions();
    // RASTER_DEF names and RASTER_DATA layers are stored independently, like in the DSF itself.
    builder_->Finish(dsf_);
    return std::move(dsf_);
  }

 private:
  [[noreturn]] void Fail(std::size_t line, const std::string& what) const {
    throw DsfTextError(line, what);
  }
  [[noreturn]] void Fail(const std::string& what) const { throw DsfTextError(line_, what); }

  // Reads exactly `n` words after the keyword.
  void Words(std::string_view rest, std::size_t n, const char* keyword) {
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
  double Real(std::size_t k, const char* what) {
    double v = 0.0;
    if (!ParseReal(words_[k], v))
      Fail(std::string(what) + " \"" + std::string(words_[k]) + "\" is not a number");
    return v;
  }
  long long Int(std::size_t k, const char* what, long long lo, long long hi) {
    long long v = 0;
    if (!ParseInteger(words_[k], v))
      Fail(std::string(what) + " \"" + std::string(words_[k]) + "\" is not an integer");
    if (v < lo || v > hi)
      Fail(std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) +
           " to " + std::to_string(hi));
    return v;
  }
  void Reals(std::size_t from, std::size_t n, double* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = Real(from + i, "coordinate");
  }

  // First pass: properties, DIVISIONS and HEIGHTS, wherever they are.
  void ScanSettings() {
    Lines lines(text_);
    std::string_view line;
    std::array<TileBound, 4> bounds;  // west, east, south, north
    static const char* const boundNames[] = {"sim/west", "sim/east", "sim/south", "sim/north"};
    while (lines.Next(line)) {
      line_ = lines.Number();
      std::string_view rest = line;
      const std::string_view keyword = NextWord(rest);
      if (keyword == "PROPERTY") {
        const std::string_view name = NextWord(rest);
        const std::string_view value = SkipBlanks(rest);
        if (name.empty() || value.empty()) Fail("PROPERTY needs a name and a value");
        dsf_.properties.emplace_back(name, value);
        for (int b = 0; b < 4; ++b) {
          if (name != boundNames[b]) continue;
          std::string_view v = value;
          double number = 0.0;
          if (!ParseReal(NextWord(v), number) || !SkipBlanks(v).empty())
            Fail(std::string(boundNames[b]) + " \"" + std::string(value) + "\" is not a number");
          // The bounds are read in single precision, as the reference does.
          bounds[b] = {static_cast<double>(static_cast<float>(number)), line_};
        }
      } else if (keyword == "DIVISIONS") {
        Words(rest, 1, "DIVISIONS");
        tile_.divisions = static_cast<int>(Int(0, "DIVISIONS", 1, 64));
      } else if (keyword == "HEIGHTS") {
        Words(rest, 2, "HEIGHTS");
        tile_.heightStep = Real(0, "HEIGHTS step");
        tile_.heightOffset = Real(1, "HEIGHTS offset");
        if (!(tile_.heightStep > 0.0)) Fail("HEIGHTS step must be above 0");
      }
    }
    const double limits[4][2] = {{-180, 180}, {-180, 180}, {-90, 90}, {-90, 90}};
    for (int b = 0; b < 4; ++b) {
      if (!bounds[b].value)
        throw DsfError(
            std::string("the text has no PROPERTY ") + boundNames[b] +
            " line; the tile bounds sim/west, sim/east, sim/south and sim/north are required");
      const double v = *bounds[b].value;
      // West and south may not sit on the upper limit, east and north not on the lower one.
      const bool low = b == 0 || b == 2;
      const bool ok =
          low ? v >= limits[b][0] && v < limits[b][1] : v > limits[b][0] && v <= limits[b][1];
      if (!ok)
        Fail(bounds[b].line, std::string(boundNames[b]) + " " + std::string(std::to_string(v)) +
                                 " is out of range");
    }
    tile_.west = *bounds[0].value;
    tile_.east = *bounds[1].value;
    tile_.south = *bounds[2].value;
    tile_.north = *bounds[3].value;
    if (!(tile_.west < tile_.east)) Fail(bounds[1].line, "sim/east must be above sim/west");
    if (!(tile_.south < tile_.north)) Fail(bounds[3].line, "sim/north must be above sim/south");
  }

  void UseDefinition(DefKind kind, long long index) {
    auto& used = used_[static_cast<int>(kind)];
    if (index > used.first) used = {index, line_};
  }

  void CheckDefinitions() const {
    static const char* const names[] = {"TERRAIN_DEF", "OBJECT_DEF", "POLYGON_DEF", "NETWORK_DEF"};
    const std::size_t counts[] = {dsf_.terrainDefs.size(), dsf_.objectDefs.size(),
                                  dsf_.polygonDefs.size(), dsf_.networkDefs.size()};
    for (int k = 0; k < 4; ++k) {
      const auto& [index, line] = used_[k];
      if (index >= static_cast<long long>(counts[k]))
        Fail(line, "definition " + std::to_string(index) + " does not exist (the text has " +
                       std::to_string(counts[k]) + " " + names[k] + " lines)");
    }
  }

  void NotInside(const char* keyword) const {
    if (inPrimitive_) Fail(std::string(keyword) + " inside a primitive (END_PRIMITIVE missing)");
    if (inPolygon_) Fail(std::string(keyword) + " inside a polygon (END_POLYGON missing)");
    if (inSegment_) Fail(std::string(keyword) + " inside a road segment (END_SEGMENT missing)");
  }

  void EndPrimitive() {
    const std::size_t n = builder_->EndPrimitive();
    inPrimitive_ = false;
    (void)n;
  }

  void EndPatch() {
    if (builder_->EndPatch() == 0)
      Fail(patchLine_, "empty patch: BEGIN_PATCH without any primitive");
    inPatch_ = false;
  }

  void Line(std::string_view line) {
    std::string_view rest = line;
    const std::string_view keyword = NextWord(rest);
    const std::string_view tail = SkipBlanks(rest);

    if (keyword == "PATCH_VERTEX") {
      if (!inPrimitive_) Fail("PATCH_VERTEX outside a primitive");
      Words(rest, depth_, "PATCH_VERTEX");
      Reals(0, depth_, point_);
      builder_->AddPatchVertex(point_);
      ++primitiveSize_;
      return;
    }
    if (keyword == "BEGIN_PRIMITIVE") {
      if (!inPatch_) Fail("BEGIN_PRIMITIVE outside a patch (BEGIN_PATCH missing)");
      NotInside("BEGIN_PRIMITIVE");
      Words(rest, 1, "BEGIN_PRIMITIVE");
      primitiveType_ = static_cast<int>(Int(0, "primitive type", 0, 2));
      builder_->BeginPrimitive(primitiveType_);
      inPrimitive_ = true;
      primitiveLine_ = line_;
      primitiveSize_ = 0;
      return;
    }
    if (keyword == "END_PRIMITIVE") {
      if (!inPrimitive_) Fail("END_PRIMITIVE without BEGIN_PRIMITIVE");
      Words(rest, 0, "END_PRIMITIVE");
      if (primitiveType_ == 0 && primitiveSize_ % 3 != 0)
        Fail(primitiveLine_, "triangle primitive of " + std::to_string(primitiveSize_) +
                                 " vertices: the count must be a multiple of 3");
      if (primitiveType_ != 0 && primitiveSize_ > 255)
        Fail(primitiveLine_, std::string(primitiveType_ == 1 ? "strip" : "fan") + " of " +
                                 std::to_string(primitiveSize_) + " vertices: at most 255 fit");
      if (primitiveType_ != 0 && primitiveSize_ > 0 && primitiveSize_ < 3)
        Fail(primitiveLine_, std::string(primitiveType_ == 1 ? "strip" : "fan") + " of " +
                                 std::to_string(primitiveSize_) +
                                 " vertices: at least 3 are needed");
      EndPrimitive();
      return;
    }
    if (keyword == "BEGIN_PATCH") {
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
      return;
    }
    if (keyword == "END_PATCH") {
      if (!inPatch_) Fail("END_PATCH without BEGIN_PATCH");
      NotInside("END_PATCH");
      Words(rest, 0, "END_PATCH");
      EndPatch();
      return;
    }
    if (keyword == "OBJECT") {
      NotInside("OBJECT");
      Words(rest, 4, "OBJECT");
      const long long def = Int(0, "object definition", 0, 0xFFFFFFFFll);
      Reals(1, 3, point_);
      UseDefinition(DefKind::kObject, def);
      builder_->AddObject(static_cast<std::uint32_t>(def), point_);
      return;
    }
    if (keyword == "OBJECT_MSL" || keyword == "OBJECT_AGL") {
      NotInside(keyword == "OBJECT_MSL" ? "OBJECT_MSL" : "OBJECT_AGL");
      Words(rest, 5, keyword == "OBJECT_MSL" ? "OBJECT_MSL" : "OBJECT_AGL");
      const long long def = Int(0, "object definition", 0, 0xFFFFFFFFll);
      // The text gives elevation before heading; the pool holds lon, lat, heading, elevation.
      point_[0] = Real(1, "longitude");
      point_[1] = Real(2, "latitude");
      point_[3] = Real(3, "elevation");
      point_[2] = Real(4, "heading");
      UseDefinition(DefKind::kObject, def);
      builder_->AddObject3d(static_cast<std::uint32_t>(def), point_,
                            keyword == "OBJECT_MSL" ? ObjectKind::kMsl : ObjectKind::kAgl);
      return;
    }
    if (keyword == "BEGIN_POLYGON") {
      NotInside("BEGIN_POLYGON");
      words_.clear();
      for (std::string_view r = rest;;) {
        const std::string_view w = NextWord(r);
        if (w.empty()) break;
        words_.push_back(w);
      }
      if (words_.size() != 2 && words_.size() != 3)
        Fail("BEGIN_POLYGON needs a definition, a param and optionally a depth");
      polygonDef_ = static_cast<std::uint32_t>(Int(0, "polygon definition", 0, 0xFFFFFFFFll));
      polygonParam_ = static_cast<std::uint32_t>(Int(1, "polygon param", 0, 65535));
      polygonDepth_ =
          words_.size() == 3 ? static_cast<std::size_t>(Int(2, "polygon depth", 2, 8)) : 2;
      UseDefinition(DefKind::kPolygon, polygonDef_);
      windings_.clear();
      inPolygon_ = true;
      polygonLine_ = line_;
      return;
    }
    if (keyword == "BEGIN_WINDING") {
      if (!inPolygon_ || inWinding_) Fail("BEGIN_WINDING outside a polygon or inside a winding");
      Words(rest, 0, "BEGIN_WINDING");
      windings_.emplace_back();
      inWinding_ = true;
      return;
    }
    if (keyword == "POLYGON_POINT") {
      if (!inWinding_) Fail("POLYGON_POINT outside a winding (BEGIN_WINDING missing)");
      Words(rest, polygonDepth_, "POLYGON_POINT");
      Reals(0, polygonDepth_, point_);
      windings_.back().insert(windings_.back().end(), point_, point_ + polygonDepth_);
      return;
    }
    if (keyword == "END_WINDING") {
      if (!inWinding_) Fail("END_WINDING without BEGIN_WINDING");
      Words(rest, 0, "END_WINDING");
      if (windings_.back().empty()) windings_.pop_back();  // empty windings are dropped
      inWinding_ = false;
      return;
    }
    if (keyword == "END_POLYGON") {
      if (!inPolygon_ || inWinding_) Fail("END_POLYGON outside a polygon or inside a winding");
      Words(rest, 0, "END_POLYGON");
      inPolygon_ = false;
      if (!windings_.empty())
        builder_->AddPolygon(polygonDef_, polygonParam_, static_cast<unsigned>(polygonDepth_),
                             windings_);
      return;
    }
    if (keyword == "BEGIN_SEGMENT" || keyword == "BEGIN_SEGMENT_CURVED") {
      NotInside("BEGIN_SEGMENT");
      const bool curved = keyword == "BEGIN_SEGMENT_CURVED";
      Words(rest, curved ? 9 : 6, curved ? "BEGIN_SEGMENT_CURVED" : "BEGIN_SEGMENT");
      segmentDef_ = static_cast<std::uint32_t>(Int(0, "network definition", 0, 0xFFFFFFFFll));
      segmentSubtype_ = static_cast<std::uint32_t>(Int(1, "road subtype", 0, 255));
      UseDefinition(DefKind::kNetwork, segmentDef_);
      segmentCurved_ = curved;
      segment_.clear();
      SegmentPoint(2, true);
      inSegment_ = true;
      segmentLine_ = line_;
      return;
    }
    if (keyword == "SHAPE_POINT" || keyword == "SHAPE_POINT_CURVED") {
      if (!inSegment_) Fail("SHAPE_POINT outside a road segment (BEGIN_SEGMENT missing)");
      const bool curved = keyword == "SHAPE_POINT_CURVED";
      if (curved != segmentCurved_) Fail("a segment's points must all be curved or all straight");
      Words(rest, curved ? 6 : 3, curved ? "SHAPE_POINT_CURVED" : "SHAPE_POINT");
      SegmentPoint(0, false);
      return;
    }
    if (keyword == "END_SEGMENT" || keyword == "END_SEGMENT_CURVED") {
      if (!inSegment_) Fail("END_SEGMENT without BEGIN_SEGMENT");
      const bool curved = keyword == "END_SEGMENT_CURVED";
      if (curved != segmentCurved_) Fail("a segment's points must all be curved or all straight");
      Words(rest, curved ? 7 : 4, curved ? "END_SEGMENT_CURVED" : "END_SEGMENT");
      SegmentPoint(0, true);
      inSegment_ = false;
      builder_->AddSegment(segmentDef_, segmentSubtype_, segmentCurved_, std::move(segment_));
      segment_.clear();
      return;
    }
    if (keyword == "FILTER") {
      NotInside("FILTER");
      Words(rest, 1, "FILTER");
      builder_->SetFilter(static_cast<std::int32_t>(Int(0, "filter", -1, 0x7FFFFFFF)));
      return;
    }
    if (keyword == "TERRAIN_DEF" || keyword == "OBJECT_DEF" || keyword == "POLYGON_DEF" ||
        keyword == "NETWORK_DEF" || keyword == "RASTER_DEF") {
      // The name is the rest of the line, trailing blanks included, as the reference keeps them.
      if (tail.empty()) Fail(std::string(keyword) + " needs a name");
      auto& table = keyword == "TERRAIN_DEF"   ? dsf_.terrainDefs
                    : keyword == "OBJECT_DEF"  ? dsf_.objectDefs
                    : keyword == "POLYGON_DEF" ? dsf_.polygonDefs
                    : keyword == "NETWORK_DEF" ? dsf_.networkDefs
                                               : dsf_.rasterNames;
      table.emplace_back(tail);
      return;
    }
    if (keyword == "RASTER_DATA") {
      RasterData(rest);
      return;
    }
    if (keyword == "PROPERTY" || keyword == "DIVISIONS" || keyword == "HEIGHTS")
      return;  // first pass
    // The banner lines of a DSF2TEXT file.
    if (line == "I" || line == "A" || line == "DSF2TEXT" || keyword.substr(0, 3) == "800") return;
    Fail("unknown line \"" + std::string(line.substr(0, 60)) + "\"");
  }

  // Reads a road point from words_[from...]; with `junction` the word before it is the node ID.
  void SegmentPoint(std::size_t from, bool junction) {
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

  void RasterData(std::string_view rest) {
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
        if (!ParseInteger(number, integer) || integer < 0 ||
            integer > (k == 2  ? 65535
                       : k < 2 ? 255
                               : 0xFFFFFFFFll))
          Fail("RASTER_DATA " + prefix + std::string(number) + " is not a valid value");
        values[k] = static_cast<double>(integer);
      } else if (!ParseReal(number, values[k])) {
        Fail("RASTER_DATA " + prefix + std::string(number) + " is not a number");
      }
    }
    const std::string path(SkipBlanks(rest));
    if (path.empty()) Fail("RASTER_DATA needs the name of the file that holds the samples");
    RasterLayer layer;
    layer.version = static_cast<std::uint8_t>(values[0]);
    layer.bytesPerSample = static_cast<std::uint8_t>(values[1]);
    layer.flags = static_cast<std::uint16_t>(values[2]);
    layer.width = static_cast<std::uint32_t>(values[3]);
    layer.height = static_cast<std::uint32_t>(values[4]);
    layer.scale = static_cast<float>(values[5]);
    layer.offset = static_cast<float>(values[6]);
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

  std::string_view text_;
  SizedFileLoader load_;
  DsfFile dsf_;
  TileSettings tile_{0, 1, 0, 1, 8, 1.0, 0.0};
  std::optional<DsfBuilder> builder_;
  std::size_t line_ = 0;
  std::vector<std::string_view> words_;
  double point_[16] = {};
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

}  // namespace

DsfFile TextToDsf(std::string_view text, const FileLoader& loadFile) {
  return Parser(text,
                [&loadFile](const std::string& path, std::uint64_t) { return loadFile(path); })
      .Run();
}

DsfFile TextToDsfWithSizes(std::string_view text, const SizedFileLoader& loadFile) {
  return Parser(text, loadFile).Run();
}

}  // namespace veltrana::dsflib
