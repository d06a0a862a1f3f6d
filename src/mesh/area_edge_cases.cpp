#include "mesh/area_edge_cases.h"

namespace veltrana {

EdgeCut::EdgeCut(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3, const Rect& r,
                 XPlaneVersion xp)
    : v{v1, v2, v3}, area(r), version(xp) {
  for (int i = 0; i < 3; ++i) code[i] = PointRegionCode(v[i].x, v[i].y, area);
  const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  bool* const edgeFlag[3] = {&e12, &e13, &e23};
  bool* const sideFlag[4] = {&west, &east, &south, &north};
  const Point2 sides[4][2] = {{{area.west, area.south}, {area.west, area.north}},
                              {{area.east, area.south}, {area.east, area.north}},
                              {{area.west, area.south}, {area.east, area.south}},
                              {{area.west, area.north}, {area.east, area.north}}};
  for (int e = 0; e < 3; ++e) {
    const Point2 a = PositionOf(v[edges[e][0]]);
    const Point2 b = PositionOf(v[edges[e][1]]);
    for (int s = 0; s < 4; ++s) {
      if (SegmentIntersection(a, b, sides[s][0], sides[s][1]).x != NoPoint) {
        *edgeFlag[e] = true;
        *sideFlag[s] = true;
      }
    }
  }
  poly = ClipTriangleOutsideRectangle(v[0], v[1], v[2], code[0], code[1], code[2], area, version);
  const Point2 corners[4] = {{area.west, area.south},
                             {area.west, area.north},
                             {area.east, area.south},
                             {area.east, area.north}};
  for (const Point2& c : corners) {
    k += PointInTriangle(PositionOf(v[0]), PositionOf(v[1]), PositionOf(v[2]), c);
  }
}

namespace {

using Tris = std::vector<PointTriangle>;

bool SamePosition(const PolygonPoint& a, const PolygonPoint& b) {
  return a.x == b.x && a.y == b.y;
}

// Each row is named by the points it usually has, which come in the cut's order: kept vertices,
// crossings, corners.

// k = 0 or 1, n = 3: one vertex and two crossings; the part is one triangle.
Tris ThreePoints(const EdgeCut& cut) {
  const Polygon o = OrderedClockwise({cut.p(0), cut.p(1), cut.p(2)});
  return Tris{{o[0], o[1], o[2]}};
}

// k = 0, n = 4: two vertices and two crossings; the part is a quadrilateral, fanned.
Tris FourPoints(const EdgeCut& cut) {
  const Polygon o = OrderedClockwise({cut.p(0), cut.p(1), cut.p(2), cut.p(3)});
  return Tris{{o[0], o[1], o[2]}, {o[0], o[2], o[3]}};
}

// k = 0, n = 6: two vertices beyond different sides and four crossings; the part is two
// triangles, one around each vertex.
Tris TwoVerticesFourCrossings(const EdgeCut& cut) {
  const Polygon ov = OrderedClockwise({cut.p(0), cut.p(1)});
  const Polygon oc = OrderedClockwise({cut.p(2), cut.p(3), cut.p(4), cut.p(5)});
  const PolygonPoint q[6] = {ov[0], ov[1], oc[0], oc[1], oc[2], oc[3]};
  if (cut.west && cut.north) return Tris{{q[5], q[0], q[2]}, {q[3], q[1], q[4]}};
  return Tris{{q[2], q[0], q[3]}, {q[4], q[1], q[5]}};
}

// k = 0, n = 7: three vertices and four crossings; a triangle D around the vertex off the edge
// that does not cross the area, and a quadrilateral E around the two on that edge.
Tris ThreeVerticesFourCrossings(const EdgeCut& cut) {
  const Rect& area = cut.area;
  const Polygon b = OrderedClockwise({cut.p(3), cut.p(4), cut.p(5), cut.p(6)});
  int lone = 0;
  int pair0 = 1;
  int pair1 = 2;
  if (!cut.e12) {
    lone = 2, pair0 = 0, pair1 = 1;
  } else if (!cut.e13) {
    lone = 1, pair0 = 0, pair1 = 2;
  }
  const PolygonPoint& L = cut.p(lone);
  int d0 = 0, d1 = 1, f0 = 2, f1 = 3;  // D's and E's crossings as places in b
  if (cut.west && cut.north) {
    if (L.y > area.north) {
      d0 = 0, d1 = 3, f0 = 1, f1 = 2;
    } else {
      d0 = 1, d1 = 2, f0 = 0, f1 = 3;
    }
  } else if (L.y > area.north || L.y < area.south) {
    d0 = 2, d1 = 3, f0 = 0, f1 = 1;
  }
  const Polygon D = OrderedClockwise({L, b[d0], b[d1]});
  const Polygon E = OrderedClockwise({cut.p(pair0), cut.p(pair1), b[f0], b[f1]});
  return Tris{{D[0], D[1], D[2]}, {E[0], E[1], E[2]}, {E[0], E[2], E[3]}};
}

// k = 1, n = 4: one vertex, two crossings and the corner; two triangles from the corner.
Tris OneVertexTwoCrossingsCorner(const EdgeCut& cut) {
  const PolygonPoint& p0 = cut.p(0);
  const bool firstIsEast = cut.p(1).x > cut.p(2).x;
  const PolygonPoint& p1 = firstIsEast ? cut.p(1) : cut.p(2);
  const PolygonPoint& p2 = firstIsEast ? cut.p(2) : cut.p(1);
  const PolygonPoint& p3 = cut.p(3);
  if (cut.south) return Tris{{p3, p1, p0}, {p3, p0, p2}};
  return Tris{{p3, p0, p1}, {p3, p2, p0}};
}

// k = 1, n = 5: two vertices, two crossings and the corner; a fan from the corner over the ring
// of the other four, leaving out the ring edge that joins the crossings.
std::optional<Tris> TwoVerticesTwoCrossingsCorner(const EdgeCut& cut) {
  const Polygon r = OrderedClockwise({cut.p(0), cut.p(1), cut.p(2), cut.p(3)});
  const PolygonPoint& c = cut.p(4);
  const auto isCrossingPair = [&](const PolygonPoint& a, const PolygonPoint& b) {
    return (SamePosition(a, cut.p(2)) && SamePosition(b, cut.p(3))) ||
           (SamePosition(a, cut.p(3)) && SamePosition(b, cut.p(2)));
  };
  Tris tris;
  int skipped = 0;
  for (int i = 0; i < 4; ++i) {
    const PolygonPoint& a = r[i];
    const PolygonPoint& b = r[(i + 1) % 4];
    if (isCrossingPair(a, b)) {
      ++skipped;
    } else {
      tris.push_back({c, a, b});
    }
  }
  // Only the regular shape has exactly one ring edge joining the crossings.
  if (skipped != 1) return std::nullopt;
  return tris;
}

// k = 1, n = 6: three vertices, two crossings and the corner; a fan of four from the corner,
// with the vertex off the edge that crosses the area in its middle.
Tris ThreeVerticesTwoCrossingsCorner(const EdgeCut& cut) {
  PolygonPoint L = cut.p(0);
  PolygonPoint a = cut.p(1);
  PolygonPoint b = cut.p(2);
  int edge[2] = {-1, -1};
  int lone = -1;
  if (cut.e12) {
    edge[0] = 0, edge[1] = 1, lone = 2;
  } else if (cut.e13) {
    edge[0] = 0, edge[1] = 2, lone = 1;
  } else if (cut.e23) {
    edge[0] = 1, edge[1] = 2, lone = 0;
  }
  if (lone >= 0) {
    const Vertex5& first = cut.v[edge[0]];
    const Vertex5& second = cut.v[edge[1]];
    const bool firstIsEast = first.x > second.x;
    L = ToPolygonPoint(cut.v[lone]);
    a = ToPolygonPoint(firstIsEast ? first : second);
    b = ToPolygonPoint(firstIsEast ? second : first);
  }
  const bool firstIsEast = cut.p(3).x > cut.p(4).x;
  const PolygonPoint& q0 = firstIsEast ? cut.p(3) : cut.p(4);
  const PolygonPoint& q1 = firstIsEast ? cut.p(4) : cut.p(3);
  const PolygonPoint& c = cut.p(5);
  if (cut.south) return Tris{{c, q0, a}, {c, a, L}, {c, L, b}, {c, b, q1}};
  return Tris{{c, a, q0}, {c, L, a}, {c, b, L}, {c, q1, b}};
}

}  // namespace

std::optional<std::vector<PointTriangle>> TableTriangles(const EdgeCut& cut) {
  const int n = cut.n();
  if ((cut.k == 0 || cut.k == 1) && n == 3) return ThreePoints(cut);
  if (cut.k == 0 && n == 4) return FourPoints(cut);
  if (cut.k == 0 && n == 6) return TwoVerticesFourCrossings(cut);
  if (cut.k == 0 && n == 7) return ThreeVerticesFourCrossings(cut);
  if (cut.k == 1 && n == 4) return OneVertexTwoCrossingsCorner(cut);
  if (cut.k == 1 && n == 5) return TwoVerticesTwoCrossingsCorner(cut);
  if (cut.k == 1 && n == 6) return ThreeVerticesTwoCrossingsCorner(cut);
  return std::nullopt;
}

}  // namespace veltrana
