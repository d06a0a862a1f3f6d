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

// Which 16-bit pools feed terrain patches and which feed objects.
class PoolUsage : public GeometryVisitor {
 public:
  explicit PoolUsage(std::size_t pools) : terrain(pools, false), objects(pools, false) {}
  void Object(std::uint32_t, const double*, unsigned, bool, std::uint32_t pool) override {
    objects[pool] = true;
  }
  void PatchVertex(const double*, unsigned, std::uint32_t pool) override { terrain[pool] = true; }
  std::vector<bool> terrain;
  std::vector<bool> objects;
};

bool IsOverlay(const DsfFile& dsf) {
  for (const auto& [name, value] : dsf.properties) {
    if (name != "sim/overlay") continue;
    std::string_view v = value;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    long long flag = 0;
    if (ParseInteger(v, flag) && flag == 1) return true;
  }
  return false;
}

HeightGuess Guess(const DsfFile& dsf, const PoolUsage& usage) {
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

  // The elevation planes of the pools that matter: terrain, or the objects of an overlay.
  const bool overlay = IsOverlay(dsf);
  const std::vector<bool>& relevant = overlay ? usage.objects : usage.terrain;
  const unsigned plane = overlay ? 3 : 2;
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  double narrowest = 65535.0;
  bool any = false;
  for (std::size_t k = 0; k < dsf.pools16.size(); ++k) {
    if (!relevant[k]) continue;
    ++guess.relevantPools;
    const PointPool& pool = dsf.pools16[k];
    if (pool.planes <= plane) continue;
    const double offset = pool.scales[plane].offset;
    const double range = pool.scales[plane].scale;
    any = true;
    lowest = std::min(lowest, offset);
    highest = std::max(highest, offset + range);
    narrowest = std::min(narrowest, range);
  }
  double offset = any ? std::floor(lowest) : 0.0;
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
        AppendInt(out_, static_cast<long long>(p[3]));
        break;
      case SegmentPoint::kShape:
        out_ += "SHAPE_POINT";
        out_ += curved ? "_CURVED" : "";
        break;
      case SegmentPoint::kEnd:
        out_ += "END_SEGMENT";
        out_ += suffix;
        AppendInt(out_, static_cast<long long>(p[3]));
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

}  // namespace

std::string DsfTextBanner(std::string_view writer) {
  return "I\n800 written by " + std::string(writer) + "\nDSF2TEXT\n\n";
}

HeightGuess GuessDivisionsAndHeights(const DsfFile& dsf) {
  PoolUsage usage(dsf.pools16.size());
  WalkGeometry(dsf, usage);
  return Guess(dsf, usage);
}

void WriteDsfText(const DsfFile& dsf, const DsfTextOptions& options, const TextSink& text,
                  const RasterSink& rasters) {
  // The first walk checks every command, so nothing is printed for a faulty stream.
  PoolUsage usage(dsf.pools16.size());
  WalkGeometry(dsf, usage);
  const HeightGuess guess = Guess(dsf, usage);

  std::string out;
  out += "# file: " + options.fileLabel + "\n\n";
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

  for (const auto& [name, value] : dsf.properties) out += "PROPERTY " + name + " " + value + "\n";
  for (const auto& d : dsf.terrainDefs) out += "TERRAIN_DEF " + d + "\n";
  for (const auto& d : dsf.objectDefs) out += "OBJECT_DEF " + d + "\n";
  for (const auto& d : dsf.polygonDefs) out += "POLYGON_DEF " + d + "\n";
  for (const auto& d : dsf.networkDefs) out += "NETWORK_DEF " + d + "\n";
  for (const auto& d : dsf.rasterNames) out += "RASTER_DEF " + d + "\n";
  for (std::size_t k = 0; k < dsf.rasters.size(); ++k) {
    const RasterLayer& r = dsf.rasters[k];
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
      const std::string fileName = options.rasterBase + "." + dsf.rasterNames[k] + ".raw";
      out += " " + fileName;
      rasters(fileName, r.data);
    }
    out += '\n';
  }

  TextPrinter printer(out, text, options.shift);
  WalkGeometry(dsf, printer);
  out += "# Result code: 0\n";
  text(out);
}

}  // namespace veltrana::dsflib
