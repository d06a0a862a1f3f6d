#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mesh/cell_grid.h"
#include "mesh/geometry.h"
#include "model/mesh_records.h"
#include "platform/large_blocks.h"

namespace veltrana {

// The vertex positions of the new terrain (the image pieces and the area-edge triangles' outside
// pieces), filed by position. Terrain that the new text keeps whole must take on the edges it
// shares with the new terrain every such vertex that lies strictly inside one of them, or the
// seam holds a T-junction.
class EdgePointIndex {
 public:
  EdgePointIndex() = default;
  // Files the vertices of every list of `groups`. A position is filed once, with the first record
  // filed that has it. Vertices with a coordinate that is not a finite number are left out.
  // Records are referred to, not copied: they must outlive the index.
  void Add(const std::vector<VertexList>& groups);
  // Files one vertex at position p (its longitude and latitude).
  void Add(const VertexRecord& v, Point2 p);
  // Makes the filed vertices searchable; call once, after the last Add.
  void Build();

  bool empty() const { return points_.empty(); }

  // The filed vertices strictly inside edge a-b (StrictlyInsideEdge, the T-junction check's own
  // test), one per position, from a towards b. `out` is emptied first.
  void PointsOn(Point2 a, Point2 b, std::vector<const VertexRecord*>& out) const;

 private:
  struct Entry {
    Point2 p;
    const VertexRecord* record;
  };
  std::vector<Entry, LargeBlockAllocator<Entry>> points_;  // by cell once built
  std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>> start_;  // per cell, and the end
  std::optional<CellGrid> grid_;
};

}  // namespace veltrana
