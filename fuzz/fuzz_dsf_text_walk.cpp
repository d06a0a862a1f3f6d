// libFuzzer target: any text as a tile's DSF text, indexed into lines and walked as the capture
// stage walks it. The scenery area is the middle of the tile the text's sim/west and sim/south
// properties name (15 hundredths of a degree in from each side), so that triangles fall inside
// it, across its edge and outside. The walk is made whole and again in three parts: both must
// capture the same triangles.
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/reporter.h"
#include "dsf/capture.h"
#include "model/dsf_text.h"
#include "model/mesh_records.h"
#include "model/run.h"

namespace {

using namespace veltrana;

class QuietReporter : public Reporter {
 public:
  void Log(const std::string&, bool) override {}
  void ResetProgress(int, int, int) override {}
  void StepProgress() override {}
};

// The whole degrees of the first "PROPERTY sim/<name> N" line, or 0.
int TileProperty(const DsfText& text, std::string_view name) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view line = text.Line(i);
    if (Word(line, 1) != "PROPERTY" || Word(line, 2) != name) continue;
    const std::string_view value = Word(line, 3);
    int degrees = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), degrees);
    if (ec != std::errc() || degrees < -180 || degrees > 180) return 0;
    return degrees;
  }
  return 0;
}

// What a walk captured, as bytes: each vertex's numbers (their bits, so that a NaN equals
// itself), field forms and source lines, then the anchor lines and the terrain definition counts.
std::string Captured(const Run& run) {
  const MeshRecords& mesh = run.mesh;
  std::string out;
  auto bytes = [&](const void* data, std::size_t size) {
    if (size != 0) out.append(static_cast<const char*>(data), size);
  };
  auto points = [&](const VertexList& list) {
    for (const VertexRecord& v : list) {
      for (int f = 0; f < VertexFieldCount; ++f) {
        const double raw = v.Raw(f);
        const FieldForm form = v.Form(f);
        const std::uint32_t line = form == FieldForm::SourceWord ? v.LineOf(f) : 0;
        bytes(&raw, sizeof raw);
        bytes(&form, sizeof form);
        bytes(&line, sizeof line);
      }
    }
    out += '|';
  };
  auto index = [&](const std::vector<std::uint32_t>& list) {
    bytes(list.data(), list.size() * sizeof(std::uint32_t));
    out += '|';
  };
  points(mesh.PlanePoints);
  index(mesh.PointIndex);
  points(mesh.BadEdgeTris);
  index(mesh.BadEdgePointIndex);
  out += std::to_string(mesh.TerrainDefCount) + ' ' + std::to_string(mesh.TerrainDefInsertLine);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::atomic<bool> cancel{false};
  QuietReporter report;
  try {
    Run run(SceneryJob{}, ToolPaths{}, RunFlags{}, cancel, report);
    run.DsfTextLines = DsfText(bytes);
    const int west = TileProperty(run.DsfTextLines, "sim/west");
    const int south = TileProperty(run.DsfTextLines, "sim/south");
    run.grid.AreaWest = west + 0.15;
    run.grid.AreaEast = west + 0.85;
    run.grid.AreaSouth = south + 0.15;
    run.grid.AreaNorth = south + 0.85;
    run.grid.LonImages = 1;
    run.grid.LatImages = 1;
    run.tiles.push_back(DsfTile{});

    WalkDsfTerrainInParts(run, 1);
    const std::string whole = Captured(run);
    run.mesh = MeshRecords{};
    WalkDsfTerrainInParts(run, 3);
    if (Captured(run) != whole) __builtin_trap();
  } catch (const TileFailure&) {
  } catch (const ConversionError&) {
  }
  return 0;
}
