#include "mesh/area_edge.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>

#include "base/number_text.h"
#include "mesh/clip_triangle.h"
#include "model/run.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

PolygonPoint FromVertex(const Vertex5& v) {
  return {v.x, v.y, v.z, v.nx, v.nz, 0.0, 0.0};
}

bool SamePosition(const PolygonPoint& a, const PolygonPoint& b) {
  return a.x == b.x && a.y == b.y;
}

// Twice the signed area, positive counter-clockwise with north up.
double TwiceArea(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

double TwiceArea(const PointTriangle& t) {
  return TwiceArea(t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y);
}

Polygon Ordered(std::initializer_list<PolygonPoint> points) {
  return OrderPolygonClockwise(std::span<const PolygonPoint>(points.begin(), points.size()));
}

// What every route through the stage needs to know about one triangle.
struct EdgeCut {
  Vertex5 v[3];
  int code[3];
  Rect area;
  XPlaneVersion version;
  bool west = false, east = false, south = false, north = false;  // sides crossed
  bool e12 = false, e13 = false, e23 = false;                     // edges crossing
  ClipResult poly;
  int k = 0;  // area corners in the closed triangle

  EdgeCut(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3, const Rect& r, XPlaneVersion xp)
      : v{v1, v2, v3}, area(r), version(xp) {
    for (int i = 0; i < 3; ++i) code[i] = PointRegionCode(v[i].x, v[i].y, area);
    const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    bool* const edgeFlag[3] = {&e12, &e13, &e23};
    bool* const sideFlag[4] = {&west, &east, &south, &north};
    const double sides[4][4] = {{area.west, area.south, area.west, area.north},
                                {area.east, area.south, area.east, area.north},
                                {area.west, area.south, area.east, area.south},
                                {area.west, area.north, area.east, area.north}};
    for (int e = 0; e < 3; ++e) {
      const Vertex5& a = v[edges[e][0]];
      const Vertex5& b = v[edges[e][1]];
      for (int s = 0; s < 4; ++s) {
        const Point2 p = SegmentIntersection(a.x, a.y, b.x, b.y, sides[s][0], sides[s][1],
                                             sides[s][2], sides[s][3]);
        if (p.x != NoPoint) {
          *edgeFlag[e] = true;
          *sideFlag[s] = true;
        }
      }
    }
    poly =
        ClipTriangleToRectangle(v[0], v[1], v[2], code[0], code[1], code[2], area, false, version);
    const Point2 corners[4] = {{area.west, area.south},
                               {area.west, area.north},
                               {area.east, area.south},
                               {area.east, area.north}};
    for (const Point2& c : corners) {
      k += PointInTriangle(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, c.x, c.y);
    }
  }

  int n() const { return poly.noPoint ? 1 : poly.polygon.size(); }
  const PolygonPoint& p(int i) const { return poly.polygon[i]; }
};

// The case table, by corner count k and point count n; the caller checks that the triangles it
// gives are the outside part.
std::optional<std::vector<PointTriangle>> TableTriangles(const EdgeCut& cut) {
  using Tris = std::vector<PointTriangle>;
  const int n = cut.n();
  const Rect& area = cut.area;
  const auto& p = [&](int i) -> const PolygonPoint& { return cut.p(i); };

  if ((cut.k == 0 || cut.k == 1) && n == 3) {
    const Polygon o = Ordered({p(0), p(1), p(2)});
    return Tris{{o[0], o[1], o[2]}};
  }
  if (cut.k == 0 && n == 4) {
    const Polygon o = Ordered({p(0), p(1), p(2), p(3)});
    return Tris{{o[0], o[1], o[2]}, {o[0], o[2], o[3]}};
  }
  if (cut.k == 0 && n == 6) {
    const Polygon ov = Ordered({p(0), p(1)});
    const Polygon oc = Ordered({p(2), p(3), p(4), p(5)});
    const PolygonPoint q[6] = {ov[0], ov[1], oc[0], oc[1], oc[2], oc[3]};
    if (cut.west && cut.north) return Tris{{q[5], q[0], q[2]}, {q[3], q[1], q[4]}};
    return Tris{{q[2], q[0], q[3]}, {q[4], q[1], q[5]}};
  }
  if (cut.k == 0 && n == 7) {
    const Polygon b = Ordered({p(3), p(4), p(5), p(6)});
    int lone = 0;
    int pair0 = 1;
    int pair1 = 2;
    if (!cut.e12) {
      lone = 2, pair0 = 0, pair1 = 1;
    } else if (!cut.e13) {
      lone = 1, pair0 = 0, pair1 = 2;
    }
    const PolygonPoint& L = p(lone);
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
    const Polygon D = Ordered({L, b[d0], b[d1]});
    const Polygon E = Ordered({p(pair0), p(pair1), b[f0], b[f1]});
    return Tris{{D[0], D[1], D[2]}, {E[0], E[1], E[2]}, {E[0], E[2], E[3]}};
  }
  if (cut.k == 1 && n == 4) {
    const PolygonPoint& p0 = p(0);
    const bool firstIsEast = p(1).x > p(2).x;
    const PolygonPoint& p1 = firstIsEast ? p(1) : p(2);
    const PolygonPoint& p2 = firstIsEast ? p(2) : p(1);
    const PolygonPoint& p3 = p(3);
    if (cut.south) return Tris{{p3, p1, p0}, {p3, p0, p2}};
    return Tris{{p3, p0, p1}, {p3, p2, p0}};
  }
  if (cut.k == 1 && n == 5) {
    const Polygon r = Ordered({p(0), p(1), p(2), p(3)});
    const PolygonPoint& c = p(4);
    const auto isCrossingPair = [&](const PolygonPoint& a, const PolygonPoint& b) {
      return (SamePosition(a, p(2)) && SamePosition(b, p(3))) ||
             (SamePosition(a, p(3)) && SamePosition(b, p(2)));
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
  if (cut.k == 1 && n == 6) {
    PolygonPoint L = p(0);
    PolygonPoint a = p(1);
    PolygonPoint b = p(2);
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
      L = FromVertex(cut.v[lone]);
      a = FromVertex(firstIsEast ? first : second);
      b = FromVertex(firstIsEast ? second : first);
    }
    const bool firstIsEast = p(3).x > p(4).x;
    const PolygonPoint& q0 = firstIsEast ? p(3) : p(4);
    const PolygonPoint& q1 = firstIsEast ? p(4) : p(3);
    const PolygonPoint& c = p(5);
    if (cut.south) return Tris{{c, q0, a}, {c, a, L}, {c, L, b}, {c, b, q1}};
    return Tris{{c, a, q0}, {c, L, a}, {c, b, L}, {c, q1, b}};
  }
  return std::nullopt;
}

// ---- The outside part in full ----
//
// The outside part R is the triangle T minus the open area A. Its boundary is made of the pieces
// of T's edges that lie outside A (walked counter-clockwise around T) and the pieces of A's sides
// that lie inside T (walked clockwise around A), so R is always on the left. Tracing those pieces
// face by face gives rings; a ring running clockwise is A itself lying inside T, which is bridged
// to T's top vertex. Every ring is then cut into ears. The points are T's vertices, the crossings
// of T's edges with A's sides and A's corners: exactly the points of the keepInside-false cut.

struct Node {
  double x = 0.0;
  double y = 0.0;
};

struct DirectedEdge {
  int from = 0;
  int to = 0;
  bool used = false;
};

class OutsidePartBuilder {
 public:
  explicit OutsidePartBuilder(const EdgeCut& cut) : cut_(cut) {}

  std::vector<PointTriangle> Build() {
    const Vertex5* v = cut_.v;
    const double twiceArea = TwiceArea(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y);
    if (!(twiceArea != 0.0) || cut_.poly.noPoint) return {};
    ccw_ = twiceArea > 0.0 ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{0, 2, 1};

    for (int i = 0; i < 3; ++i) vertexNode_[i] = AddNode(v[i].x, v[i].y);
    AddCrossings();
    AddCorners();
    AddTriangleBoundary();
    AddAreaBoundary();
    TraceRings();
    BridgeHoles();
    std::vector<PointTriangle> triangles;
    for (const std::vector<int>& ring : rings_) ClipEars(ring, triangles);
    return triangles;
  }

 private:
  int AddNode(double x, double y) {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].x == x && nodes_[i].y == y) return static_cast<int>(i);
    }
    nodes_.push_back({x, y});
    return static_cast<int>(nodes_.size()) - 1;
  }

  static bool IsInOrOn(int code) { return code == kInsideCode || IsBoundaryCode(code); }

  // The crossings exactly as the cut computes them: its edges run from in/on vertices first, so
  // the same calls give the same points.
  void AddCrossings() {
    int order[3];
    int placed = 0;
    for (int i = 0; i < 3; ++i) {
      if (IsInOrOn(cut_.code[i])) order[placed++] = i;
    }
    for (int i = 0; i < 3; ++i) {
      if (!IsInOrOn(cut_.code[i])) order[placed++] = i;
    }
    const int edges[3][2] = {{order[0], order[1]}, {order[0], order[2]}, {order[1], order[2]}};
    const Rect& A = cut_.area;
    const double sides[4][4] = {{A.west, A.south, A.west, A.north},
                                {A.east, A.south, A.east, A.north},
                                {A.west, A.south, A.east, A.south},
                                {A.west, A.north, A.east, A.north}};
    for (const auto& e : edges) {
      const Vertex5& a = cut_.v[e[0]];
      const Vertex5& b = cut_.v[e[1]];
      for (int s = 0; s < 4; ++s) {
        const Point2 p = SegmentIntersection(a.x, a.y, b.x, b.y, sides[s][0], sides[s][1],
                                             sides[s][2], sides[s][3]);
        if (p.x == NoPoint) continue;
        const int node = AddNode(p.x, p.y);
        onEdge_[EdgeSlot(e[0], e[1])].push_back(node);
        onSide_[s].push_back(node);
      }
    }
  }

  static int EdgeSlot(int a, int b) {
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    return lo == 0 ? (hi == 1 ? 0 : 1) : 2;  // {0,1}, {0,2}, {1,2}
  }

  // Corners: every corner bounds A's sides; those on T's edges also split T's boundary.
  void AddCorners() {
    const Rect& A = cut_.area;
    const Point2 corners[4] = {{A.west, A.south},
                               {A.west, A.north},
                               {A.east, A.north},
                               {A.east, A.south}};  // clockwise from south-west
    const Vertex5* v = cut_.v;
    for (int c = 0; c < 4; ++c) {
      const double px = corners[c].x;
      const double py = corners[c].y;
      cornerNode_[c] = AddNode(px, py);
      if (cornerNode_[c] == vertexNode_[0] || cornerNode_[c] == vertexNode_[1] ||
          cornerNode_[c] == vertexNode_[2]) {
        continue;
      }
      const double d[3] = {TwiceArea(v[0].x, v[0].y, v[1].x, v[1].y, px, py),
                           TwiceArea(v[0].x, v[0].y, v[2].x, v[2].y, px, py),
                           TwiceArea(v[1].x, v[1].y, v[2].x, v[2].y, px, py)};
      if (!PointInTriangle(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, px, py)) continue;
      for (int e = 0; e < 3; ++e) {
        if (d[e] == 0.0) {
          onEdge_[e].push_back(cornerNode_[c]);
          break;
        }
      }
    }
  }

  // Where the triangle's interior lies against an area side that one of its edges runs along.
  bool TriangleInsideAlongSide(int midCode, int third) const {
    const Vertex5& t = cut_.v[third];
    const Rect& A = cut_.area;
    switch (midCode) {
      case kWestEdgeCode:
        return t.x > A.west;
      case kEastEdgeCode:
        return t.x < A.east;
      case kSouthEdgeCode:
        return t.y > A.south;
      case kNorthEdgeCode:
        return t.y < A.north;
      default:
        return false;
    }
  }

  void AddTriangleBoundary() {
    for (int i = 0; i < 3; ++i) {
      const int a = ccw_[i];
      const int b = ccw_[(i + 1) % 3];
      const int third = ccw_[(i + 2) % 3];
      const Vertex5& va = cut_.v[a];
      const Vertex5& vb = cut_.v[b];
      std::vector<int> along = onEdge_[EdgeSlot(a, b)];
      const auto t = [&](int node) {
        return (nodes_[node].x - va.x) * (vb.x - va.x) + (nodes_[node].y - va.y) * (vb.y - va.y);
      };
      std::stable_sort(along.begin(), along.end(), [&](int m, int n) { return t(m) < t(n); });
      std::vector<int> chain{vertexNode_[a]};
      chain.insert(chain.end(), along.begin(), along.end());
      chain.push_back(vertexNode_[b]);
      for (std::size_t j = 0; j + 1 < chain.size(); ++j) {
        const int from = chain[j];
        const int to = chain[j + 1];
        if (from == to) continue;
        const double mx = (nodes_[from].x + nodes_[to].x) / 2;
        const double my = (nodes_[from].y + nodes_[to].y) / 2;
        const int midCode = PointRegionCode(mx, my, cut_.area);
        if (midCode == kInsideCode) continue;
        if (IsBoundaryCode(midCode) && TriangleInsideAlongSide(midCode, third)) continue;
        edges_.push_back({from, to});
      }
    }
  }

  bool StrictlyInsideTriangle(double px, double py) const {
    const Vertex5* v = cut_.v;
    const double d1 = TwiceArea(v[0].x, v[0].y, v[1].x, v[1].y, px, py);
    const double d2 = TwiceArea(v[1].x, v[1].y, v[2].x, v[2].y, px, py);
    const double d3 = TwiceArea(v[2].x, v[2].y, v[0].x, v[0].y, px, py);
    return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
  }

  void AddAreaBoundary() {
    // Vertices lying on a side (not at a corner) split it as well.
    const int sideOfCode[4] = {kWestEdgeCode, kEastEdgeCode, kSouthEdgeCode, kNorthEdgeCode};
    for (int i = 0; i < 3; ++i) {
      for (int s = 0; s < 4; ++s) {
        if (cut_.code[i] == sideOfCode[s]) onSide_[s].push_back(vertexNode_[i]);
      }
    }
    // Clockwise: west side northwards, north side eastwards, east side southwards, south side
    // westwards. Sides in onSide_ are indexed west, east, south, north.
    const int sideOrder[4] = {0, 3, 1, 2};
    std::vector<int> ring;
    for (int k = 0; k < 4; ++k) {
      const int s = sideOrder[k];
      std::vector<int> along = onSide_[s];
      const auto key = [&](int node) {
        switch (s) {
          case 0:
            return nodes_[node].y;
          case 3:
            return nodes_[node].x;
          case 1:
            return -nodes_[node].y;
          default:
            return -nodes_[node].x;
        }
      };
      std::stable_sort(along.begin(), along.end(), [&](int m, int n) { return key(m) < key(n); });
      ring.push_back(cornerNode_[k]);  // corners are stored clockwise from the south-west
      for (int node : along) {
        if (node != ring.back()) ring.push_back(node);
      }
    }
    for (std::size_t j = 0; j < ring.size(); ++j) {
      const int from = ring[j];
      const int to = ring[(j + 1) % ring.size()];
      if (from == to) continue;
      const double mx = (nodes_[from].x + nodes_[to].x) / 2;
      const double my = (nodes_[from].y + nodes_[to].y) / 2;
      if (StrictlyInsideTriangle(mx, my)) edges_.push_back({from, to});
    }
  }

  // Follows each face: at a node, the next piece is the first one clockwise from the way back,
  // which keeps faces that touch at one point apart.
  void TraceRings() {
    for (std::size_t start = 0; start < edges_.size(); ++start) {
      if (edges_[start].used) continue;
      std::vector<int> ring;
      std::size_t current = start;
      bool closed = false;
      for (std::size_t guard = 0; guard <= edges_.size(); ++guard) {
        edges_[current].used = true;
        ring.push_back(edges_[current].from);
        const int at = edges_[current].to;
        const Node& here = nodes_[at];
        const Node& back = nodes_[edges_[current].from];
        const double backAngle = std::atan2(back.y - here.y, back.x - here.x);
        std::size_t best = edges_.size();
        double bestTurn = 0.0;
        for (std::size_t e = 0; e < edges_.size(); ++e) {
          if (edges_[e].from != at) continue;
          if (edges_[e].used && e != start) continue;
          const Node& to = nodes_[edges_[e].to];
          double turn = backAngle - std::atan2(to.y - here.y, to.x - here.x);
          while (turn <= 0.0) turn += 2 * std::numbers::pi;
          while (turn > 2 * std::numbers::pi) turn -= 2 * std::numbers::pi;
          if (best == edges_.size() || turn < bestTurn) {
            best = e;
            bestTurn = turn;
          }
        }
        if (best == edges_.size()) break;
        if (best == start) {
          closed = true;
          break;
        }
        current = best;
      }
      if (closed && ring.size() >= 3) rings_.push_back(std::move(ring));
    }
  }

  double RingTwiceArea(const std::vector<int>& ring) const {
    double sum = 0.0;
    const Node& origin = nodes_[ring[0]];
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
      const Node& a = nodes_[ring[i]];
      const Node& b = nodes_[ring[i + 1]];
      sum += TwiceArea(origin.x, origin.y, a.x, a.y, b.x, b.y);
    }
    return sum;
  }

  // A clockwise ring is the area lying inside the triangle without touching its edges. It is
  // joined to the triangle's ring by a bridge from its top (then eastmost) point to the
  // triangle's top vertex: the bridge rises all the way, so it never enters the area.
  void BridgeHoles() {
    std::vector<std::vector<int>> outer;
    std::vector<std::vector<int>> holes;
    for (std::vector<int>& ring : rings_) {
      const double area = RingTwiceArea(ring);
      if (area > 0) {
        outer.push_back(std::move(ring));
      } else if (area < 0) {
        holes.push_back(std::move(ring));
      }
    }
    const auto top = [&](const std::vector<int>& ring) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < ring.size(); ++i) {
        const Node& n = nodes_[ring[i]];
        const Node& b = nodes_[ring[best]];
        if (n.y > b.y || (n.y == b.y && n.x > b.x)) best = i;
      }
      return best;
    };
    for (const std::vector<int>& hole : holes) {
      if (outer.size() != 1) break;  // a hole only arises inside the whole triangle
      std::vector<int>& ring = outer.front();
      const std::size_t o = top(ring);
      const std::size_t h = top(hole);
      std::vector<int> merged;
      for (std::size_t i = 0; i <= ring.size(); ++i) merged.push_back(ring[(o + i) % ring.size()]);
      for (std::size_t i = 0; i <= hole.size(); ++i) merged.push_back(hole[(h + i) % hole.size()]);
      ring = std::move(merged);
    }
    rings_ = std::move(outer);
  }

  bool InClosedTriangle(const Node& a, const Node& b, const Node& c, const Node& q) const {
    return TwiceArea(a.x, a.y, b.x, b.y, q.x, q.y) >= 0 &&
           TwiceArea(b.x, b.y, c.x, c.y, q.x, q.y) >= 0 &&
           TwiceArea(c.x, c.y, a.x, a.y, q.x, q.y) >= 0;
  }

  void Emit(int a, int b, int c, std::vector<PointTriangle>& out) const {
    const Polygon o = Ordered({Value(a), Value(b), Value(c)});
    out.push_back({o[0], o[1], o[2]});
  }

  void ClipEars(std::vector<int> ring, std::vector<PointTriangle>& out) const {
    std::size_t start = 0;
    while (ring.size() > 3) {
      const std::size_t n = ring.size();
      bool clipped = false;
      for (std::size_t step = 0; step < n && !clipped; ++step) {
        const std::size_t i = (start + step) % n;
        const int a = ring[(i + n - 1) % n];
        const int b = ring[i];
        const int c = ring[(i + 1) % n];
        const Node& A = nodes_[a];
        const Node& B = nodes_[b];
        const Node& C = nodes_[c];
        if (!(TwiceArea(A.x, A.y, B.x, B.y, C.x, C.y) > 0)) continue;
        bool blocked = false;
        for (int q : ring) {
          if (q == a || q == b || q == c) continue;
          if (InClosedTriangle(A, B, C, nodes_[q])) {
            blocked = true;
            break;
          }
        }
        if (blocked) continue;
        Emit(a, b, c, out);
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
        start = i % ring.size();
        clipped = true;
      }
      if (clipped) continue;
      // No ear: drop a point that bounds no area (a spike or a straight run), or give up.
      bool dropped = false;
      for (std::size_t i = 0; i < n && !dropped; ++i) {
        const Node& A = nodes_[ring[(i + n - 1) % n]];
        const Node& B = nodes_[ring[i]];
        const Node& C = nodes_[ring[(i + 1) % n]];
        if (TwiceArea(A.x, A.y, B.x, B.y, C.x, C.y) == 0.0) {
          ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
          dropped = true;
        }
      }
      if (!dropped) return;
    }
    if (ring.size() == 3) {
      const Node& A = nodes_[ring[0]];
      const Node& B = nodes_[ring[1]];
      const Node& C = nodes_[ring[2]];
      if (TwiceArea(A.x, A.y, B.x, B.y, C.x, C.y) > 0) Emit(ring[0], ring[1], ring[2], out);
    }
  }

  // The point's values as the cut gives them; a point the cut does not hold (only possible when
  // rounding puts a corner on the other side of an edge) gets them the way the cut would.
  PolygonPoint Value(int node) const {
    const Node& n = nodes_[node];
    for (const PolygonPoint& p : cut_.poly.polygon) {
      if (p.x == n.x && p.y == n.y) return p;
    }
    for (const Vertex5& v : cut_.v) {
      if (v.x == n.x && v.y == n.y) return FromVertex(v);
    }
    const Vertex5* v = cut_.v;
    PolygonPoint p{n.x, n.y, 0.0, cut_.poly.polygon[0].nx, cut_.poly.polygon[0].nz, 0.0, 0.0};
    p.z = InterpolatedVertex(v[0].x, v[0].y, v[0].z, v[1].x, v[1].y, v[1].z, v[2].x, v[2].y, v[2].z,
                             n.x, n.y, cut_.version)
              .z;
    return p;
  }

  const EdgeCut& cut_;
  std::array<int, 3> ccw_{};
  std::vector<Node> nodes_;
  int vertexNode_[3] = {0, 0, 0};
  int cornerNode_[4] = {0, 0, 0, 0};  // clockwise from the south-west
  std::vector<int> onEdge_[3];        // nodes inside edges {0,1}, {0,2}, {1,2}
  std::vector<int> onSide_[4];        // nodes on the sides west, east, south, north
  std::vector<DirectedEdge> edges_;
  std::vector<std::vector<int>> rings_;
};

// The table's triangles are kept when they are the outside part, wound clockwise: the same total
// area as the full triangulation, none of them reaching into the area, none of them facing down.
// Rows whose point ordering relies on ties that rounding breaks (two crossings on one side that
// share an x only in exact arithmetic), rows applied to triangles with a vertex on the area's
// boundary, and the lone-vertex rule for some directions give other triangles; those are replaced.
bool CoversOutsidePart(const std::vector<PointTriangle>& table,
                       const std::vector<PointTriangle>& full, const EdgeCut& cut) {
  const Vertex5* v = cut.v;
  const double whole = std::fabs(TwiceArea(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y));
  const double tolerance = 1e-9 * whole;
  double tableArea = 0.0;
  for (const PointTriangle& t : table) {
    const double twice = TwiceArea(t);
    if (twice > tolerance) return false;  // counter-clockwise
    tableArea -= twice;
    const double cx = (t[0].x + t[1].x + t[2].x) / 3;
    const double cy = (t[0].y + t[1].y + t[2].y) / 3;
    if (twice < -tolerance && PointRegionCode(cx, cy, cut.area) == kInsideCode) return false;
  }
  double fullArea = 0.0;
  for (const PointTriangle& t : full) fullArea += std::fabs(TwiceArea(t));
  return std::fabs(tableArea - fullArea) <= tolerance;
}

void WriteDebugFile(const Run& run, const std::string& tile) {
  TextFileWriter out("dbg_goodedgetris" + tile + ".txt");
  for (const VertexList& record : run.mesh.GoodEdgeTris) {
    for (const VertexRecord& v : record)
      out.WriteLine(JoinFields(v, kLon, kNormalZ, run.DsfTextLines));
  }
  out.Commit();
}

Vertex5 ParsedVertex(const VertexRecord& r) {
  return {r.Number(kLon), r.Number(kLat), r.Number(kElevation), r.Number(kNormalX),
          r.Number(kNormalZ)};
}

}  // namespace

namespace detail {

std::optional<std::vector<PointTriangle>> CaseTableTriangles(const Vertex5& v1, const Vertex5& v2,
                                                             const Vertex5& v3, const Rect& area,
                                                             XPlaneVersion version) {
  return TableTriangles(EdgeCut(v1, v2, v3, area, version));
}

std::vector<PointTriangle> TriangulateOutsidePart(const Vertex5& v1, const Vertex5& v2,
                                                  const Vertex5& v3, const Rect& area,
                                                  XPlaneVersion version) {
  const EdgeCut cut(v1, v2, v3, area, version);
  return OutsidePartBuilder(cut).Build();
}

}  // namespace detail

std::vector<PointTriangle> OutsideTriangles(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                                            const Rect& area, XPlaneVersion version) {
  const EdgeCut cut(v1, v2, v3, area, version);
  std::vector<PointTriangle> full = OutsidePartBuilder(cut).Build();
  std::optional<std::vector<PointTriangle>> table = TableTriangles(cut);
  if (table && CoversOutsidePart(*table, full, cut)) return std::move(*table);
  return full;
}

void CorrectAreaEdgeTriangles(Run& run) {
  MeshRecords& mesh = run.mesh;
  const std::size_t count = mesh.BadEdgeTris.size() / 3;
  if (count == 0) return;

  const std::string tile = run.TileNumberText();
  run.report.Log("Correcting area-edge triangles within DSF " + tile, true);
  run.report.ResetProgress(0, 99, 1);
  const auto s =
      std::max<long long>(1, std::llround(std::nearbyint(static_cast<double>(count - 1) / 100)));

  const Rect area = run.grid.Area();
  mesh.GoodEdgeTris.clear();
  mesh.GoodEdgeTris.reserve(count);
  for (std::size_t m = 0; m < count; ++m) {
    const VertexRecord* t = &mesh.BadEdgeTris[3 * m];
    const std::vector<PointTriangle> pieces = OutsideTriangles(
        ParsedVertex(t[0]), ParsedVertex(t[1]), ParsedVertex(t[2]), area, run.job.Version);
    VertexList& record = mesh.GoodEdgeTris.emplace_back();
    record.reserve(pieces.size() * 3);
    for (const PointTriangle& piece : pieces) {
      for (const PolygonPoint& p : piece) {
        VertexRecord& v = record.emplace_back();
        const double values[VertexFieldCount] = {p.x, p.y, p.z, p.nx, p.nz, p.s, p.t};
        for (int f = 0; f < VertexFieldCount; ++f) v.SetComputed(f, values[f]);
      }
    }
    if (static_cast<long long>(m + 1) % s == 0) run.report.StepProgress();
  }

  if (run.flags.DebugOutputMode) WriteDebugFile(run, tile);
}

}  // namespace veltrana
