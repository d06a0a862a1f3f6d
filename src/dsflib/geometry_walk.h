#pragma once

#include <cstdint>

#include "dsflib/dsf_model.h"

namespace veltrana::dsflib {

enum class SegmentPoint { kBegin, kShape, kEnd };

// Receives the geometry of a DSF's command stream in command order, every point decoded to real
// coordinates (value = q * scale * (1/M) + offset, or q when the scale is 0).
class GeometryVisitor {
 public:
  virtual ~GeometryVisitor() = default;
  virtual void Filter(std::int32_t /*index*/) {}
  // planes is 3 (lon, lat, heading) or more (then plane 3 is the elevation).
  virtual void Object(std::uint32_t /*def*/, const double* /*point*/, unsigned /*planes*/,
                      bool /*agl*/, std::uint32_t /*pool*/) {}
  virtual void BeginPolygon(std::uint32_t /*def*/, std::uint32_t /*param*/, unsigned /*depth*/) {}
  virtual void BeginWinding() {}
  virtual void PolygonPoint(const double* /*point*/, unsigned /*depth*/) {}
  virtual void EndWinding() {}
  virtual void EndPolygon() {}
  virtual void BeginPatch(std::uint32_t /*def*/, float /*nearLod*/, float /*farLod*/,
                          std::uint32_t /*flags*/, unsigned /*depth*/) {}
  virtual void BeginPrimitive(int /*type*/) {}
  virtual void PatchVertex(const double* /*point*/, unsigned /*depth*/, std::uint32_t /*pool*/) {}
  virtual void EndPrimitive() {}
  virtual void EndPatch() {}
  // point holds lon, lat, elevation, junction ID and, when curved, the control lon, lat, elevation.
  virtual void NetworkPoint(SegmentPoint /*kind*/, std::uint32_t /*def*/, std::uint32_t /*subtype*/,
                            const double* /*point*/, bool /*curved*/) {}
};

// Interprets the command stream of `dsf` and reports its geometry to `visitor`. A patch ends when
// the next patch starts or the stream ends. Throws DsfFormatError (with the command's byte offset)
// for references to missing pools or points, geometry before a pool or definition is selected, a
// primitive outside a patch, a patch vertex from a pool of another plane count, a triangle list
// that is not a multiple of 3, and similar faults.
void WalkGeometry(const DsfFile& dsf, GeometryVisitor& visitor);

}  // namespace veltrana::dsflib
