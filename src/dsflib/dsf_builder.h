#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsflib/dsf_model.h"

namespace veltrana::dsflib {

namespace detail {
struct BuildState;
}

// The tile and the writer settings that shape the point pools.
struct TileSettings {
  double west = 0.0;
  double east = 1.0;
  double south = 0.0;
  double north = 1.0;
  int divisions = 8;        // DIVISIONS: a divisions x divisions grid of pools
  double heightStep = 1.0;  // HEIGHTS: elevation planes cover [offset, offset + step * 65535]
  double heightOffset = 0.0;
};

enum class ObjectKind : std::uint8_t { kDraped = 0, kMsl = 1, kAgl = 2 };

// Builds a DSF from geometry: grid pools for objects and terrain (points truncated onto each
// pool's 65535 steps, identical terrain points shared), polygon pools snapped around each
// polygon, two 32-bit network pools (straight roads, then curved ones), and the command order
// draped objects, MSL objects, AGL objects, polygons, patches, networks.
// Triangle lists are re-cut into strips when their patch ends. Every method throws DsfError
// (without a location; the caller adds it) when the geometry cannot be stored.
class DsfBuilder {
 public:
  explicit DsfBuilder(const TileSettings& tile);
  ~DsfBuilder();
  DsfBuilder(const DsfBuilder&) = delete;
  DsfBuilder& operator=(const DsfBuilder&) = delete;

  void SetFilter(std::int32_t filter);
  // point: lon, lat, heading.
  void AddObject(std::uint32_t def, const double* point);
  // point: lon, lat, heading, elevation.
  void AddObject3d(std::uint32_t def, const double* point, ObjectKind kind);

  void BeginPatch(std::uint32_t def, float nearLod, float farLod, std::uint32_t flags,
                  unsigned depth);
  void BeginPrimitive(int type);
  void AddPatchVertex(const double* point);
  // Returns the primitive's vertex count.
  std::size_t EndPrimitive();
  // Returns the number of primitives the patch holds.
  std::size_t EndPatch();

  // windings: the points of each winding, `depth` numbers per point.
  void AddPolygon(std::uint32_t def, std::uint32_t param, unsigned depth,
                  const std::vector<std::vector<double>>& windings);
  // points: lon, lat, elevation, junction ID (and control lon, lat, elevation when curved).
  void AddSegment(std::uint32_t def, std::uint32_t subtype, bool curved,
                  std::vector<double> points);

  // Moves the pools and commands into `dsf` (its properties and definitions are left alone).
  void Finish(DsfFile& dsf);

 private:
  std::unique_ptr<detail::BuildState> state_;
};

}  // namespace veltrana::dsflib
