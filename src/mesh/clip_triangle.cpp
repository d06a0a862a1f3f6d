#include "mesh/clip_triangle.h"

namespace veltrana {
namespace {

bool IsInOrOn(int code) {
  return code == kInsideCode || IsBoundaryCode(code);
}

PolygonPoint FromVertex(const Vertex5& v) {
  return {v.x, v.y, v.z, v.nx, v.nz, 0.0, 0.0};
}

PolygonPoint NewPoint(double x, double y) {
  return {x, y, NoPoint, NoPoint, NoPoint, 0.0, 0.0};
}

enum class Source { KeptVertex, Crossing, Corner };

// Gathers candidates in order, dropping any whose position equals an earlier survivor's: the first
// occurrence wins with all its fields. Counts every candidate, duplicates included.
class CandidateList {
 public:
  void Add(const PolygonPoint& point, Source source) {
    ++candidateCount_;
    for (const PolygonPoint& p : result_.polygon) {
      if (p.x == point.x && p.y == point.y) return;
    }
    result_.polygon.push_back(point);
    switch (source) {
      case Source::KeptVertex:
        ++result_.keptVertexCount;
        break;
      case Source::Crossing:
        ++result_.crossingCount;
        break;
      case Source::Corner:
        ++result_.cornerCount;
        break;
    }
  }
  int candidateCount() const { return candidateCount_; }
  ClipResult& result() { return result_; }

 private:
  ClipResult result_;
  int candidateCount_ = 0;
};

}  // namespace

ClipResult ClipTriangleToRectangle(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                                   int code1, int code2, int code3, const Rect& rect,
                                   bool keepInside, XPlaneVersion version) {
  const Vertex5* const vertices[3] = {&v1, &v2, &v3};
  const int codes[3] = {code1, code2, code3};
  const double xlo = rect.west;
  const double xhi = rect.east;
  const double ylo = rect.south;
  const double yhi = rect.north;

  // Corners in the closed triangle: south-west, north-west, south-east, north-east.
  const Point2 corners[4] = {{xlo, ylo}, {xlo, yhi}, {xhi, ylo}, {xhi, yhi}};
  bool cornerInTriangle[4];
  for (int i = 0; i < 4; ++i) {
    cornerInTriangle[i] =
        PointInTriangle(v1.x, v1.y, v2.x, v2.y, v3.x, v3.y, corners[i].x, corners[i].y);
  }

  CandidateList candidates;

  for (int i = 0; i < 3; ++i) {
    const bool kept = keepInside ? IsInOrOn(codes[i]) : codes[i] != kInsideCode;
    if (kept) candidates.Add(FromVertex(*vertices[i]), Source::KeptVertex);
  }

  // Edges run from in/on vertices towards the others, whichever half is kept, so the inside and
  // the outside piece of one cut compute each crossing from the same end: the same bits.
  int order[3];
  int placed = 0;
  for (int i = 0; i < 3; ++i) {
    if (IsInOrOn(codes[i])) order[placed++] = i;
  }
  for (int i = 0; i < 3; ++i) {
    if (!IsInOrOn(codes[i])) order[placed++] = i;
  }
  const Vertex5* const p1 = vertices[order[0]];
  const Vertex5* const p2 = vertices[order[1]];
  const Vertex5* const p3 = vertices[order[2]];
  const Vertex5* const edges[3][2] = {{p1, p2}, {p1, p3}, {p2, p3}};
  const double sides[4][4] = {
      {xlo, ylo, xlo, yhi}, {xhi, ylo, xhi, yhi}, {xlo, ylo, xhi, ylo}, {xlo, yhi, xhi, yhi}};
  for (const auto& edge : edges) {
    for (const auto& side : sides) {
      const Point2 crossing = SegmentIntersection(edge[0]->x, edge[0]->y, edge[1]->x, edge[1]->y,
                                                  side[0], side[1], side[2], side[3]);
      if (crossing.x != NoPoint) candidates.Add(NewPoint(crossing.x, crossing.y), Source::Crossing);
    }
  }

  for (int i = 0; i < 4; ++i) {
    if (cornerInTriangle[i]) candidates.Add(NewPoint(corners[i].x, corners[i].y), Source::Corner);
  }

  ClipResult& result = candidates.result();
  // Fewer than three distinct points bound no area; callers build nothing from them either way.
  if (candidates.candidateCount() <= 2 || result.polygon.size() < 3) {
    result.polygon.clear();
    result.keptVertexCount = result.crossingCount = result.cornerCount = 0;
    result.noPoint = true;
    return result;
  }
  result.noPoint = false;

  if (keepInside) result.polygon = OrderPolygonClockwise(result.polygon);

  for (PolygonPoint& p : result.polygon) {
    if (p.z == NoPoint) {
      p.z = InterpolatedVertex(v1.x, v1.y, v1.z, v2.x, v2.y, v2.z, v3.x, v3.y, v3.z, p.x, p.y,
                               version)
                .z;
    }
  }

  if (!keepInside) {
    const double firstNx = result.polygon[0].nx;
    const double firstNz = result.polygon[0].nz;
    for (PolygonPoint& p : result.polygon) {
      if (p.nx == NoPoint || p.nz == NoPoint) {
        p.nx = firstNx;
        p.nz = firstNz;
      }
    }
  }
  return result;
}

}  // namespace veltrana
