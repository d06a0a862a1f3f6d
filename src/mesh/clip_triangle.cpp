#include "mesh/clip_triangle.h"

namespace veltrana {
namespace {

bool IsInOrOn(int code) {
  return code == kInsideCode || IsBoundaryCode(code);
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

// The triangle and rectangle of one cut, and which of the triangle's vertices the kept side
// holds: those in or on the rectangle for the inside, those not strictly inside for the outside.
struct Cut {
  const Vertex5* vertices[3];
  int codes[3];
  const Rect& rect;
  bool keepInside;

  bool KeepsVertex(int i) const {
    return keepInside ? IsInOrOn(codes[i]) : codes[i] != kInsideCode;
  }
};

// The crossings of the triangle's edges with the rectangle's sides. Edges run from in/on
// vertices towards the others, whichever half is kept, so the inside and the outside piece of one
// cut compute each crossing from the same end: the same bits.
void AddCrossings(const Cut& cut, CandidateList& candidates) {
  int order[3];
  int placed = 0;
  for (int i = 0; i < 3; ++i) {
    if (IsInOrOn(cut.codes[i])) order[placed++] = i;
  }
  for (int i = 0; i < 3; ++i) {
    if (!IsInOrOn(cut.codes[i])) order[placed++] = i;
  }
  const Point2 p1 = PositionOf(*cut.vertices[order[0]]);
  const Point2 p2 = PositionOf(*cut.vertices[order[1]]);
  const Point2 p3 = PositionOf(*cut.vertices[order[2]]);
  const Point2 edges[3][2] = {{p1, p2}, {p1, p3}, {p2, p3}};
  const Rect& r = cut.rect;
  const Point2 sides[4][2] = {{{r.west, r.south}, {r.west, r.north}},
                              {{r.east, r.south}, {r.east, r.north}},
                              {{r.west, r.south}, {r.east, r.south}},
                              {{r.west, r.north}, {r.east, r.north}}};
  for (const auto& edge : edges) {
    for (const auto& side : sides) {
      const Point2 crossing = SegmentIntersection(edge[0], edge[1], side[0], side[1]);
      if (crossing.x != NoPoint) candidates.Add(NewPoint(crossing.x, crossing.y), Source::Crossing);
    }
  }
}

// The rectangle's corners in the closed triangle: south-west, north-west, south-east, north-east.
void AddCorners(const Cut& cut, CandidateList& candidates) {
  const Rect& r = cut.rect;
  const Point2 corners[4] = {
      {r.west, r.south}, {r.west, r.north}, {r.east, r.south}, {r.east, r.north}};
  const Point2 a = PositionOf(*cut.vertices[0]);
  const Point2 b = PositionOf(*cut.vertices[1]);
  const Point2 c = PositionOf(*cut.vertices[2]);
  for (const Point2& corner : corners) {
    if (PointInTriangle(a, b, c, corner)) {
      candidates.Add(NewPoint(corner.x, corner.y), Source::Corner);
    }
  }
}

// The kept side's points, in source order: kept vertices, crossings, corners. New points have
// NoPoint elevations and normals. Fewer than three distinct points bound no area; callers build
// nothing from them either way, so they give the NoPoint result.
ClipResult GatherPoints(const Cut& cut) {
  CandidateList candidates;
  for (int i = 0; i < 3; ++i) {
    if (cut.KeepsVertex(i)) candidates.Add(ToPolygonPoint(*cut.vertices[i]), Source::KeptVertex);
  }
  AddCrossings(cut, candidates);
  AddCorners(cut, candidates);

  ClipResult& result = candidates.result();
  if (candidates.candidateCount() <= 2 || result.polygon.size() < 3) {
    result.polygon.clear();
    result.keptVertexCount = result.crossingCount = result.cornerCount = 0;
    result.noPoint = true;
    return result;
  }
  result.noPoint = false;
  return result;
}

// New points take the triangle's elevation at their position.
void FillElevations(ClipResult& result, const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                    XPlaneVersion version) {
  for (PolygonPoint& p : result.polygon) {
    if (p.z == NoPoint) {
      p.z = InterpolatedVertex(PositionAndElevationOf(v1), PositionAndElevationOf(v2),
                               PositionAndElevationOf(v3), PositionOf(p), version)
                .z;
    }
  }
}

}  // namespace

ClipResult ClipTriangleInsideRectangle(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                                       int code1, int code2, int code3, const Rect& rect,
                                       XPlaneVersion version) {
  ClipResult result = GatherPoints({{&v1, &v2, &v3}, {code1, code2, code3}, rect, true});
  if (result.noPoint) return result;
  result.polygon = OrderPolygonClockwise(result.polygon);
  FillElevations(result, v1, v2, v3, version);
  return result;
}

ClipResult ClipTriangleOutsideRectangle(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                                        int code1, int code2, int code3, const Rect& rect,
                                        XPlaneVersion version) {
  ClipResult result = GatherPoints({{&v1, &v2, &v3}, {code1, code2, code3}, rect, false});
  if (result.noPoint) return result;
  FillElevations(result, v1, v2, v3, version);
  // New points take the normals of the first point.
  const double firstNx = result.polygon[0].nx;
  const double firstNz = result.polygon[0].nz;
  for (PolygonPoint& p : result.polygon) {
    if (p.nx == NoPoint || p.nz == NoPoint) {
      p.nx = firstNx;
      p.nz = firstNz;
    }
  }
  return result;
}

}  // namespace veltrana
