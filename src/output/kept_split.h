#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/scenery_job.h"
#include "mesh/edge_points.h"
#include "mesh/geometry.h"
#include "model/dsf_text.h"

namespace veltrana {

// Splits source triangles that the new text keeps whole (water the job leaves uncovered, terrain
// touching the area from outside) where vertices of the new terrain lie strictly inside their
// edges. For such an edge B→C of triangle (A, B, C), taken in the triangle's own edge order, with
// points P1 … Pk from B to C, the triangle becomes (A, B, P1), (A, P1, P2), …, (A, Pk, C), keeping
// its winding; a triangle with points on two edges is split along the first, then each resulting
// triangle along the other. A point keeps the position text of the new terrain's vertex; its
// elevation is resolved in the kept triangle as every new point's is (so a point on the raster
// stays on it), and its normals and any further words of the line (S and T) are interpolated
// along the edge, so that the kept surface looks as before.
class KeptTriangleSplitter {
 public:
  KeptTriangleSplitter(const DsfText& text, const EdgePointIndex& points, XPlaneVersion version)
      : L_(text), points_(points), version_(version) {}

  // The triangle of vertex lines `lines` (in written order) at positions x, y. When an edge holds
  // a point, appends the pieces' vertex lines, three per piece, to `out` and their positions to
  // `corners`, and returns true; otherwise appends nothing and returns false.
  bool Split(const std::size_t (&lines)[3], const double (&x)[3], const double (&y)[3],
             std::vector<std::string>& out, std::vector<Point2>& corners) const;

 private:
  struct Corner {
    Point2 p;
    std::string line;
    std::vector<double> values;  // the words after the position: elevation, normals, the rest
  };
  void SplitPiece(const Corner& a, const Corner& b, const Corner& c, const Point3 (&source)[3],
                  std::vector<std::string>& out, std::vector<Point2>& corners) const;
  Corner PointOnEdge(const VertexRecord& at, const Corner& b, const Corner& c,
                     const Point3 (&source)[3]) const;

  const DsfText& L_;
  const EdgePointIndex& points_;
  XPlaneVersion version_;
};

}  // namespace veltrana
