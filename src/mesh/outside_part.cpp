#include "mesh/outside_part.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veltrana {
namespace {

// The outside part R is the triangle T minus the open area A. Its boundary is made of the pieces
// of T's edges that lie outside A (walked counter-clockwise around T) and the pieces of A's sides
// that lie inside T (walked clockwise around A), so R is always on the left. Tracing those pieces
// face by face gives rings; a ring running clockwise is A itself lying inside T, which is bridged
// to T's top vertex. Every ring is then cut into ears. The points are T's vertices, the crossings
// of T's edges with A's sides and A's corners: exactly the points of ClipTriangleOutsideRectangle.

using Node = Point2;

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
    const double twiceArea = TwiceSignedArea(PositionOf(v[0]), PositionOf(v[1]), PositionOf(v[2]));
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
    const Point2 sides[4][2] = {{{A.west, A.south}, {A.west, A.north}},
                                {{A.east, A.south}, {A.east, A.north}},
                                {{A.west, A.south}, {A.east, A.south}},
                                {{A.west, A.north}, {A.east, A.north}}};
    for (const auto& e : edges) {
      const Vertex5& a = cut_.v[e[0]];
      const Vertex5& b = cut_.v[e[1]];
      for (int s = 0; s < 4; ++s) {
        const Point2 p =
            SegmentIntersection(PositionOf(a), PositionOf(b), sides[s][0], sides[s][1]);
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
    const Point2 v0 = PositionOf(cut_.v[0]);
    const Point2 v1 = PositionOf(cut_.v[1]);
    const Point2 v2 = PositionOf(cut_.v[2]);
    for (int c = 0; c < 4; ++c) {
      const Point2 p = corners[c];
      cornerNode_[c] = AddNode(p.x, p.y);
      if (cornerNode_[c] == vertexNode_[0] || cornerNode_[c] == vertexNode_[1] ||
          cornerNode_[c] == vertexNode_[2]) {
        continue;
      }
      const double d[3] = {TwiceSignedArea(v0, v1, p), TwiceSignedArea(v0, v2, p),
                           TwiceSignedArea(v1, v2, p)};
      if (!PointInTriangle(v0, v1, v2, p)) continue;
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
    const Point2 p{px, py};
    const double d1 = TwiceSignedArea(PositionOf(v[0]), PositionOf(v[1]), p);
    const double d2 = TwiceSignedArea(PositionOf(v[1]), PositionOf(v[2]), p);
    const double d3 = TwiceSignedArea(PositionOf(v[2]), PositionOf(v[0]), p);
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
      sum += TwiceSignedArea(origin, a, b);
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
    return TwiceSignedArea(a, b, q) >= 0 && TwiceSignedArea(b, c, q) >= 0 &&
           TwiceSignedArea(c, a, q) >= 0;
  }

  void Emit(int a, int b, int c, std::vector<PointTriangle>& out) const {
    const Polygon o = OrderedClockwise({Value(a), Value(b), Value(c)});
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
        if (!(TwiceSignedArea(A, B, C) > 0)) continue;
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
        if (TwiceSignedArea(A, B, C) == 0.0) {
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
      if (TwiceSignedArea(A, B, C) > 0) Emit(ring[0], ring[1], ring[2], out);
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
      if (v.x == n.x && v.y == n.y) return ToPolygonPoint(v);
    }
    const Vertex5* v = cut_.v;
    PolygonPoint p{n.x, n.y, 0.0, cut_.poly.polygon[0].nx, cut_.poly.polygon[0].nz, 0.0, 0.0};
    p.z = InterpolatedVertex(PositionAndElevationOf(v[0]), PositionAndElevationOf(v[1]),
                             PositionAndElevationOf(v[2]), n, cut_.version)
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

}  // namespace

std::vector<PointTriangle> OutsidePartTriangles(const EdgeCut& cut) {
  return OutsidePartBuilder(cut).Build();
}

}  // namespace veltrana
