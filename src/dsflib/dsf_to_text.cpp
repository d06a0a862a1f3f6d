#include "dsflib/dsf_to_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsflib/geometry_walk.h"
#include "dsflib/number_text.h"

namespace veltrana::dsflib {
namespace {

constexpr std::size_t kFlushSize = 1 << 20;

// The first sim/overlay property decides, read the way C's atoi reads it: "1", "1.0" and "1abc"
// all make an overlay.
bool IsOverlay(const DsfFile& dsf) {
  for (const auto& [name, value] : dsf.properties) {
    if (name != "sim/overlay") continue;
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    long long flag = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9' && flag < 10)
      flag = flag * 10 + (value[i++] - '0');
    return !negative && flag == 1;
  }
  return false;
}

// The 16-bit pools whose elevations feed the HEIGHTS guess, chosen by the commands that use them:
// in a terrain DSF the pool current at each patch command and every pool a cross-pool primitive
// names; in an overlay the pool current at each object, object range and 16-bit definition
// command. The walk ends at a command it does not know.
std::vector<bool> CountedPools(const DsfFile& dsf, bool overlay) {
  std::vector<bool> counted(dsf.pools16.size(), false);
  const auto count = [&](std::uint32_t pool) {
    if (pool < counted.size()) counted[pool] = true;
  };
  std::uint32_t current = 0xFFFFFFFFu;
  for (const Command& c : dsf.commands) {
    switch (c.op) {
      case Op::kPoolSelect:
        current = c.value;
        break;
      case Op::kPatch:
      case Op::kPatchFlags:
      case Op::kPatchFlagsLod:
        if (!overlay) count(current);
        break;
      case Op::kTrianglesCrossPool:
      case Op::kStripCrossPool:
      case Op::kFanCrossPool:
        if (!overlay) {
          for (std::uint32_t i = 0; i + 1 < c.listSize; i += 2) count(dsf.indices[c.listStart + i]);
        }
        break;
      case Op::kObject:
      case Op::kObjectRange:
      case Op::kDefinition16:
        if (overlay) count(current);
        break;
      case Op::kJunctionOffset:
      case Op::kDefinition8:
      case Op::kDefinition32:
      case Op::kRoadSubtype:
      case Op::kNetworkChain:
      case Op::kNetworkChainRange:
      case Op::kNetworkChain32:
      case Op::kPolygon:
      case Op::kPolygonRange:
      case Op::kNestedPolygon:
      case Op::kNestedPolygonRange:
      case Op::kTriangles:
      case Op::kTrianglesRange:
      case Op::kStrip:
      case Op::kStripRange:
      case Op::kFan:
      case Op::kFanRange:
      case Op::kComment8:
      case Op::kComment16:
      case Op::kComment32:
        break;
      default:
        return counted;
    }
  }
  return counted;
}

HeightGuess Guess(const DsfFile& dsf) {
  HeightGuess guess;
  for (const PointPool& pool : dsf.pools16) {
    for (unsigned p = 0; p < 2 && p < pool.planes; ++p) {
      const double scale = pool.scales[p].scale;
      if (scale <= 0.0) continue;
      const double cells = 1.0 / scale;
      if (cells > guess.divisions + 0.5) guess.divisions = static_cast<int>(std::lround(cells));
    }
  }
  guess.divisions = std::min(guess.divisions, 32);

  // The elevation plane is plane 2 of a terrain pool and plane 3 of an object pool; a counted
  // pool without it (draped objects) counts as offset 0 and range 0.
  const bool overlay = IsOverlay(dsf);
  const std::vector<bool> counted = CountedPools(dsf, overlay);
  const unsigned plane = overlay ? 3 : 2;
  double lowest = 32767.0;
  double highest = -32768.0;
  double narrowest = 65535.0;
  for (std::size_t k = 0; k < dsf.pools16.size(); ++k) {
    if (!counted[k]) continue;
    ++guess.relevantPools;
    const PointPool& pool = dsf.pools16[k];
    double offset = 0.0;
    double range = 0.0;
    if (pool.planes > plane) {
      offset = pool.scales[plane].offset;
      range = pool.scales[plane].scale;
    }
    lowest = std::min(lowest, offset);
    highest = std::max(highest, offset + range);
    narrowest = std::min(narrowest, range);
  }
  double offset = std::floor(lowest);
  double range = 65535.0;
  for (int halvings = 0; halvings < 5; ++halvings) {
    if (highest - offset > range / 2 || 0.7 * narrowest >= range) break;
    range /= 2;
  }
  if (offset > 0 && highest <= range) offset = 0;
  guess.step = range / 65535.0;
  guess.offset = offset;
  return guess;
}

void PadLeft(std::string& out, long long value, std::size_t width) {
  std::string digits;
  AppendInt(digits, value);
  if (digits.size() < width) out.append(width - digits.size(), ' ');
  out += digits;
}

// A road node's id as its decoded double gives it. A hostile pool can decode to NaN or to more
// than 64 bits, which no integer holds: such an id prints saturated (NaN as 0) instead.
long long NodeId(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
  return static_cast<long long>(value);
}

class TextPrinter : public GeometryVisitor {
 public:
  TextPrinter(std::string& out, const TextSink& sink, const DefinitionShift& shift)
      : out_(out), sink_(sink), shift_(shift) {}

  void Filter(std::int32_t index) override {
    out_ += "FILTER ";
    AppendInt(out_, index);
    Line();
  }
  void Object(std::uint32_t def, const double* p, unsigned planes, bool agl,
              std::uint32_t) override {
    if (planes == 3) {
      out_ += "OBJECT ";
    } else {
      out_ += agl ? "OBJECT_AGL " : "OBJECT_MSL ";
    }
    AppendInt(out_, static_cast<long long>(def) + shift_.object);
    Numbers(p, 2, 9);
    if (planes > 3) Numbers(p + 3, 1, 5);
    Numbers(p + 2, 1, 3);
    Line();
  }
  void BeginPolygon(std::uint32_t def, std::uint32_t param, unsigned depth) override {
    out_ += "BEGIN_POLYGON ";
    AppendInt(out_, static_cast<long long>(def) + shift_.polygon);
    out_ += ' ';
    AppendInt(out_, param);
    out_ += ' ';
    AppendInt(out_, depth);
    Line();
  }
  void BeginWinding() override { Text("BEGIN_WINDING"); }
  void PolygonPoint(const double* p, unsigned depth) override {
    out_ += "POLYGON_POINT";
    Numbers(p, depth, 9);
    Line();
  }
  void EndWinding() override { Text("END_WINDING"); }
  void EndPolygon() override { Text("END_POLYGON"); }
  void BeginPatch(std::uint32_t def, float nearLod, float farLod, std::uint32_t flags,
                  unsigned depth) override {
    out_ += "BEGIN_PATCH ";
    AppendInt(out_, static_cast<long long>(def) + shift_.terrain);
    out_ += ' ';
    AppendFixed(out_, nearLod, 6);
    out_ += ' ';
    AppendFixed(out_, farLod, 6);
    out_ += ' ';
    AppendInt(out_, flags);
    out_ += ' ';
    AppendInt(out_, depth);
    Line();
  }
  void BeginPrimitive(int type) override {
    out_ += "BEGIN_PRIMITIVE ";
    AppendInt(out_, type);
    Line();
  }
  void PatchVertex(const double* p, unsigned depth, std::uint32_t) override {
    out_ += "PATCH_VERTEX";
    Numbers(p, depth, 9);
    Line();
  }
  void EndPrimitive() override { Text("END_PRIMITIVE"); }
  void EndPatch() override { Text("END_PATCH"); }
  void NetworkPoint(SegmentPoint kind, std::uint32_t def, std::uint32_t subtype, const double* p,
                    bool curved) override {
    const char* suffix = curved ? "_CURVED " : " ";
    switch (kind) {
      case SegmentPoint::kBegin:
        out_ += "BEGIN_SEGMENT";
        out_ += suffix;
        AppendInt(out_, static_cast<long long>(def) + shift_.network);
        out_ += ' ';
        AppendInt(out_, subtype);
        out_ += ' ';
        AppendInt(out_, NodeId(p[3]));
        break;
      case SegmentPoint::kShape:
        out_ += "SHAPE_POINT";
        out_ += curved ? "_CURVED" : "";
        break;
      case SegmentPoint::kEnd:
        out_ += "END_SEGMENT";
        out_ += suffix;
        AppendInt(out_, NodeId(p[3]));
        break;
    }
    Numbers(p, 3, 9);
    if (curved) Numbers(p + 4, 3, 9);
    Line();
  }

 private:
  void Numbers(const double* p, unsigned n, int decimals) {
    for (unsigned i = 0; i < n; ++i) {
      out_ += ' ';
      AppendFixed(out_, p[i], decimals);
    }
  }
  void Text(std::string_view line) {
    out_ += line;
    Line();
  }
  void Line() {
    out_ += '\n';
    if (out_.size() >= kFlushSize) {
      sink_(out_);
      out_.clear();
    }
  }

  std::string& out_;
  const TextSink& sink_;
  const DefinitionShift& shift_;
};

// The "# pool" comment lines, the DIVISIONS and HEIGHTS guesses.
void AppendPoolsAndGuess(std::string& out, const DsfFile& dsf, const HeightGuess& guess) {
  for (std::size_t k = 0; k < dsf.pools16.size(); ++k) {
    const PointPool& pool = dsf.pools16[k];
    out += "# pool ";
    PadLeft(out, static_cast<long long>(k), 2);
    out += ": p=";
    AppendInt(out, pool.planes);
    out += " s=";
    PadLeft(out, pool.count, 5);
    for (const PlaneScale& s : pool.scales) {
      out += "  ";
      AppendFixed(out, s.scale, 5);
      out += ' ';
      AppendFixed(out, s.offset, 5);
    }
    out += '\n';
  }
  out += "# pool ";
  PadLeft(out, static_cast<long long>(dsf.pools16.size()), 2);
  out += IsOverlay(dsf) ? ": # obj_pools found: " : ": # ter_pools found: ";
  AppendInt(out, static_cast<long long>(guess.relevantPools));
  out += "\n\nDIVISIONS ";
  AppendInt(out, guess.divisions);
  out += "\nHEIGHTS ";
  AppendFixed(out, guess.step, 5);
  out += ' ';
  AppendFixed(out, guess.offset, 1);
  out += "  # max encodeable ";
  AppendFixed(out, guess.offset + guess.step * 65535.0, 5);
  out += '\n';
}

void AppendPropertiesAndDefinitions(std::string& out, const DsfFile& dsf) {
  for (const auto& [name, value] : dsf.properties) out += "PROPERTY " + name + " " + value + "\n";
  for (const auto& d : dsf.terrainDefs) out += "TERRAIN_DEF " + d + "\n";
  for (const auto& d : dsf.objectDefs) out += "OBJECT_DEF " + d + "\n";
  for (const auto& d : dsf.polygonDefs) out += "POLYGON_DEF " + d + "\n";
  for (const auto& d : dsf.networkDefs) out += "NETWORK_DEF " + d + "\n";
  for (const auto& d : dsf.rasterNames) out += "RASTER_DEF " + d + "\n";
}

// The n-th layer takes the n-th name; a layer past the last RASTER_DEF line gets a name of our
// own for its side file, one that no listed name uses, announced on a comment line.
std::string RasterName(std::string& out, const DsfFile& dsf, std::size_t k,
                       const DsfTextOptions& options) {
  if (k < dsf.rasterNames.size()) return dsf.rasterNames[k];
  std::string name = "unnamed_layer_" + std::to_string(k);
  while (std::find(dsf.rasterNames.begin(), dsf.rasterNames.end(), name) != dsf.rasterNames.end())
    name += "_";
  out += "# raster layer " + std::to_string(k) + " has no RASTER_DEF name";
  if (options.rasterFiles) out += "; its side file is named after " + name;
  out += '\n';
  return name;
}

// One RASTER_DATA line per layer; each layer's samples go to `rasters` as its line is made.
void AppendRasters(std::string& out, const DsfFile& dsf, const DsfTextOptions& options,
                   const RasterSink& rasters) {
  for (std::size_t k = 0; k < dsf.rasters.size(); ++k) {
    const RasterLayer& r = dsf.rasters[k];
    const std::string name = RasterName(out, dsf, k, options);
    out += "RASTER_DATA version=";
    AppendInt(out, r.version);
    out += " bpp=";
    AppendInt(out, r.bytesPerSample);
    out += " flags=";
    AppendInt(out, r.flags);
    out += " width=";
    AppendInt(out, r.width);
    out += " height=";
    AppendInt(out, r.height);
    out += " scale=";
    AppendFixed(out, r.scale, 6);
    out += " offset=";
    AppendFixed(out, r.offset, 6);
    if (options.rasterFiles) {
      const std::string fileName = options.rasterBase + "." + name + ".raw";
      out += " " + fileName;
      rasters(fileName, r.data);
    }
    out += '\n';
  }
}

}  // namespace

std::string DsfTextBanner(std::string_view writer) {
  return "I\n800 written by " + std::string(writer) + "\nDSF2TEXT\n\n";
}

HeightGuess GuessDivisionsAndHeights(const DsfFile& dsf) {
  return Guess(dsf);
}

void WriteDsfText(const DsfFile& dsf, const DsfTextOptions& options, const TextSink& text,
                  const RasterSink& rasters) {
  // The first walk checks every command, so nothing is printed for a faulty stream.
  GeometryVisitor check;
  WalkGeometry(dsf, check);
  const HeightGuess guess = Guess(dsf);

  std::string out;
  out += "# file: " + options.fileLabel + "\n\n";
  AppendPoolsAndGuess(out, dsf, guess);
  AppendPropertiesAndDefinitions(out, dsf);
  AppendRasters(out, dsf, options, rasters);

  TextPrinter printer(out, text, options.shift);
  WalkGeometry(dsf, printer);
  out += "# Result code: 0\n";
  text(out);
}

}  // namespace veltrana::dsflib
