#include "output/kept_split.h"

#include <algorithm>

#include "base/number_text.h"

namespace veltrana {

bool KeptTriangleSplitter::Split(const std::size_t (&lines)[3], const double (&x)[3],
                                 const double (&y)[3], std::vector<std::string>& out,
                                 std::vector<Point2>& corners) const {
  // Most kept triangles hold no point: they are looked at before anything is read.
  std::vector<const VertexRecord*> found;
  bool any = false;
  for (int e = 0; e < 3 && !any; ++e) {
    points_.PointsOn({x[e], y[e]}, {x[(e + 1) % 3], y[(e + 1) % 3]}, found);
    any = !found.empty();
  }
  if (!any) return false;
  Corner c[3];
  Point3 source[3];
  for (int k = 0; k < 3; ++k) {
    const std::string_view line = L_.Line(lines[k]);
    c[k].p = {x[k], y[k]};
    c[k].line = std::string(line);
    for (int w = 4, n = WordCount(line); w <= n; ++w) {
      c[k].values.push_back(ParseNumber(Word(line, w)));
    }
    source[k] = {x[k], y[k], c[k].values.empty() ? 0.0 : c[k].values[0]};
  }
  SplitPiece(c[0], c[1], c[2], source, out, corners);
  return true;
}

void KeptTriangleSplitter::SplitPiece(const Corner& a, const Corner& b, const Corner& c,
                                      const Point3 (&source)[3], std::vector<std::string>& out,
                                      std::vector<Point2>& corners) const {
  const Corner* t[3] = {&a, &b, &c};
  std::vector<const VertexRecord*> found;
  for (int e = 0; e < 3; ++e) {
    const Corner& from = *t[e];
    const Corner& to = *t[(e + 1) % 3];
    const Corner& apex = *t[(e + 2) % 3];
    points_.PointsOn(from.p, to.p, found);
    if (found.empty()) continue;
    std::vector<Corner> p;
    for (const VertexRecord* v : found) p.push_back(PointOnEdge(*v, from, to, source));
    // The pieces along this edge hold no point inside it any more; each other edge is still whole
    // in exactly one of them, which the next level splits.
    SplitPiece(apex, from, p.front(), source, out, corners);
    for (std::size_t k = 0; k + 1 < p.size(); ++k) {
      SplitPiece(apex, p[k], p[k + 1], source, out, corners);
    }
    SplitPiece(apex, p.back(), to, source, out, corners);
    return;
  }
  for (const Corner* k : t) {
    out.push_back(k->line);
    corners.push_back(k->p);
  }
}

KeptTriangleSplitter::Corner KeptTriangleSplitter::PointOnEdge(const VertexRecord& at,
                                                               const Corner& b, const Corner& c,
                                                               const Point3 (&source)[3]) const {
  Corner p;
  p.p = {at.Number(kLon), at.Number(kLat)};
  const double dx = c.p.x - b.p.x;
  const double dy = c.p.y - b.p.y;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? (dx * (p.p.x - b.p.x) + dy * (p.p.y - b.p.y)) / length2 : 0.0;
  const std::size_t n = std::min(b.values.size(), c.values.size());
  for (std::size_t k = 0; k < n; ++k) {
    p.values.push_back(k == 0 ? InterpolatedVertex(source[0], source[1], source[2], p.p, version_).z
                              : b.values[k] + t * (c.values[k] - b.values[k]));
  }
  p.line = "PATCH_VERTEX ";
  at.AppendText(p.line, kLon, L_);
  p.line += ' ';
  at.AppendText(p.line, kLat, L_);
  for (double v : p.values) {
    p.line += ' ';
    AppendNumber(p.line, v, NumberWidth, NumberDecimals);
  }
  return p;
}

}  // namespace veltrana
