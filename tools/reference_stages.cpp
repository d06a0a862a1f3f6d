/*
 * Rebuilds mesh correction on rows of text, so that a simpler run can be checked against the real
 * stages. InputsOf turns a run's three triangle lists into rows, and the stages then pass data
 * along through one Collections. Area-edge triangles become GoodEdgeTris, and triangles over
 * several images are clipped into NewGoodTris. CreateFinalTriangles joins those with GoodTris into
 * FinalGoodTris, one header and group per image. Elevations are resolved on that list before
 * texture coordinates and normals are set, because the normals are computed from the elevations.
 */
#include "reference_stages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/number_text.h"
#include "mesh/area_edge.h"
#include "mesh/clip_triangle.h"
#include "mesh/multi_image.h"
#include "model/dsf_text.h"
#include "model/run.h"
#include "platform/text_file_writer.h"

namespace veltrana::reference {
namespace {

// Points are matched as the text this gives, so two values that differ only beyond the written
// decimals count as the same place.
std::string N9(double v) {
  return FormatNumber(v, NumberWidth, NumberDecimals);
}
// Header indices and the free-slot marker are written and looked up through this one form, which
// lets them be matched as text.
std::string N0(double v) {
  return FormatNumber(v, 1, 0);
}

// The order of the values fixes what a field index means in all the stages: 0 and 1 are longitude
// and latitude, 2 the elevation, 3 and 4 the normal, 5 and 6 the texture coordinates.
Row PointRow(const PolygonPoint& p) {
  Row row;
  const double values[VertexFieldCount] = {p.x, p.y, p.z, p.nx, p.nz, p.s, p.t};
  for (int f = 0; f < VertexFieldCount; ++f) row.Set(f, N9(values[f]));
  return row;
}

// The marker fills all the fields, so testing field 0 alone is enough to recognise a free slot.
Row FreeSlot() {
  Row row;
  for (int f = 0; f < VertexFieldCount; ++f) row.Set(f, N0(NoPoint));
  return row;
}

// A space follows every field, the last one included, so each line ends with a space.
void WriteRows(const std::string& path, const Rows& rows) {
  TextFileWriter out(path);
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& field : row.text) line += field + " ";
    out.WriteLine(line);
  }
  out.Commit();
}

// Gives how many items go by between two progress steps. With the default rounding mode ties go to
// the even number, so 250 rows give 2.5 and a spacing of 2. The lower limit of 1 keeps the
// callers' modulo from dividing by zero on short lists.
long long Spacing(double value) {
  return std::max<long long>(1, std::llround(std::nearbyint(value)));
}

// The first header entry of image (c, r), searching from the start; the list's size when absent.
std::size_t FindHeader(const Rows& rows, int c, int r) {
  const std::string col = N0(c + 1);
  const std::string row = N0(r + 1);
  for (std::size_t h = 0; h < rows.size(); ++h) {
    if (rows[h].text[0] == "Image" && rows[h].text[1] == col && rows[h].text[2] == row) return h;
  }
  // Callers start reading one past the result, so for an absent header their loops end at once.
  return rows.size();
}

// A vector without length stays zero instead of becoming NaN, so a degenerate triangle adds
// nothing to a sum of normals.
std::array<double, 3> Unit(double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0) return {0.0, 0.0, 0.0};
  return {x / length, y / length, z / length};
}

// Where an inner image boundary meets an area side strictly inside edge b→c of an outside
// triangle, as a plain scan over the grid's boundaries compared as text: the points from b on.
std::vector<PolygonPoint> SidePointsOn(const PolygonPoint& b, const PolygonPoint& c,
                                       const ImageGrid& g, const Vertex5 (&v)[3],
                                       XPlaneVersion version) {
  std::vector<PolygonPoint> out;
  if (g.LonImages < 1 || g.LatImages < 1) return out;
  const Rect area = g.Area();
  // The new points take the normal of the first corner that lies outside the area, and keep
  // NoPoint when there is none.
  double nx = NoPoint, nz = NoPoint;
  for (const Vertex5& q : v) {
    if (PointRegionCode(q.x, q.y, area) != kInsideCode) {
      nx = q.nx;
      nz = q.nz;
      break;
    }
  }
  // The position is rounded through text just as the edge's ends are, so the comparison is like
  // with like. It must be strictly between the ends: a point that has become a corner is not found
  // again, which is what ends the recursion in SplitAtSides.
  const auto add = [&](double x, double y, double along, double from, double to) {
    const double t = ParseNumber(N9(along));
    if (!(t > std::min(from, to) && t < std::max(from, to))) return;
    for (const PolygonPoint& p : out) {
      if (N9(p.x) == N9(x) && N9(p.y) == N9(y)) return;
    }
    // The height comes from the original triangle v, not from the piece being split, so it does
    // not depend on how deep the splitting has gone.
    const double z = InterpolatedVertex({v[0].x, v[0].y, v[0].z}, {v[1].x, v[1].y, v[1].z},
                                        {v[2].x, v[2].y, v[2].z}, {x, y}, version)
                         .z;
    out.push_back({x, y, z, nx, nz, 0.0, 0.0});
  };
  const double bx = ParseNumber(N9(b.x)), by = ParseNumber(N9(b.y));
  const double cx = ParseNumber(N9(c.x)), cy = ParseNumber(N9(c.y));
  // An edge running along the west or east side is cut at the boundaries between image rows. With
  // boundaries at latitudes 1 and 2, an edge from 0.5 to 2.5 gets both points, while one from 1 to
  // 2 gets none.
  if (N9(b.x) == N9(c.x) && (N9(b.x) == N9(area.west) || N9(b.x) == N9(area.east))) {
    const bool west = N9(b.x) == N9(area.west);
    for (int r = 1; r < g.LatImages; ++r) {
      const Rect i = ImageBounds(g, west ? 0 : g.LonImages - 1, r);
      add(west ? i.west : i.east, i.south, i.south, by, cy);
    }
    // The scan goes from south to north, but the caller needs the points in the order met from b.
    // For an edge from 2.5 down to 0.5 that is 2, then 1.
    std::sort(out.begin(), out.end(), [&](const PolygonPoint& l, const PolygonPoint& m) {
      return std::fabs(l.y - by) < std::fabs(m.y - by);
    });
  } else if (N9(b.y) == N9(c.y) && (N9(b.y) == N9(area.south) || N9(b.y) == N9(area.north))) {
    const bool south = N9(b.y) == N9(area.south);
    for (int col = 1; col < g.LonImages; ++col) {
      const Rect i = ImageBounds(g, col, south ? 0 : g.LatImages - 1);
      add(i.west, south ? i.south : i.north, i.west, bx, cx);
    }
    std::sort(out.begin(), out.end(), [&](const PolygonPoint& l, const PolygonPoint& m) {
      return std::fabs(l.x - bx) < std::fabs(m.x - bx);
    });
  }
  return out;
}

// The outside triangle split at those points, edge by edge in its own order, each piece again.
void SplitAtSides(const PointTriangle& t, const ImageGrid& g, const Vertex5 (&v)[3],
                  XPlaneVersion version, std::vector<PointTriangle>& out) {
  // Only the first edge with points is split in this call; the other edges are dealt with when the
  // pieces come back through the recursion. Two points p and q on the edge from b to c, with a
  // opposite, give (a, b, p), (a, p, q) and (a, q, c), which keep the winding of the triangle.
  for (int e = 0; e < 3; ++e) {
    const std::vector<PolygonPoint> p = SidePointsOn(t[e], t[(e + 1) % 3], g, v, version);
    if (p.empty()) continue;
    const PolygonPoint& a = t[(e + 2) % 3];
    std::vector<PolygonPoint> chain = {t[e]};
    chain.insert(chain.end(), p.begin(), p.end());
    chain.push_back(t[(e + 1) % 3]);
    for (std::size_t k = 0; k + 1 < chain.size(); ++k)
      SplitAtSides({a, chain[k], chain[k + 1]}, g, v, version, out);
    return;
  }
  out.push_back(t);
}

}  // namespace

// Text and number must change together, since some scans compare the text and others the number.
// The text is parsed before it is moved from.
void Row::Set(int field, std::string value) {
  number[field] = ParseNumberStatus(value).value;
  text[field] = std::move(value);
}

// Indices come in from 0 and are written from 1, so image (0, 0) becomes "Image", "1", "1". The
// other fields are empty text.
Row Row::Header(int c, int r) {
  Row row;
  row.Set(0, "Image");
  row.Set(1, N0(c + 1));
  row.Set(2, N0(r + 1));
  for (int f = 3; f < VertexFieldCount; ++f) row.Set(f, "");
  return row;
}

Rows TextRows(const VertexList& records, const DsfText& text) {
  Rows rows;
  for (const VertexRecord& v : records) {
    Row& row = rows.emplace_back();
    for (int f = 0; f < VertexFieldCount; ++f) row.Set(f, v.Text(f, text));
  }
  return rows;
}

Rows GroupRows(const std::vector<VertexList>& groups, const ImageGrid& grid, const DsfText& text) {
  Rows rows;
  // No groups means no headers either, which matches a stage that returned before writing its
  // first header.
  if (groups.empty()) return rows;
  for (int r = 0; r < grid.LatImages; ++r) {
    for (int c = 0; c < grid.LonImages; ++c) {
      rows.push_back(Row::Header(c, r));
      // Groups are stored row by row: in a grid 4 images wide, image (1, 2) is group 2 × 4 + 1 =
      // 9. A list shorter than the grid makes at() throw.
      const Rows group =
          TextRows(groups.at(static_cast<std::size_t>(r) * grid.LonImages + c), text);
      rows.insert(rows.end(), group.begin(), group.end());
    }
  }
  return rows;
}

std::vector<Rows> EdgeRecordRows(const std::vector<VertexList>& records, const DsfText& text) {
  std::vector<Rows> out;
  for (const auto& record : records) {
    // Short records are filled up to twelve slots just as CorrectAreaEdgeTriangles fills its own,
    // so the two can be compared slot by slot.
    Rows slots = TextRows(record, text);
    while (slots.size() < 12) slots.push_back(FreeSlot());
    out.push_back(std::move(slots));
  }
  return out;
}

// Only the input lists are filled. The result lists start empty, and the stages append to them, so
// a Collections serves for one pass.
Collections InputsOf(const Run& run) {
  Collections c;
  c.BadTris = TextRows(run.mesh.BadTris, run.DsfTextLines);
  c.GoodTris = TextRows(run.mesh.GoodTris, run.DsfTextLines);
  c.BadEdgeTris = TextRows(run.mesh.BadEdgeTris, run.DsfTextLines);
  return c;
}

// Each three rows of BadEdgeTris give one record in GoodEdgeTris, at the same position in the
// list. Only the parts outside the area are kept, and these are split again where image boundaries
// meet the area's sides.
void CorrectAreaEdgeTriangles(Run& run, Collections& c) {
  const std::size_t count = c.BadEdgeTris.size() / 3;
  if (count == 0) return;
  const std::string tile = run.TileNumberText();
  run.report.Log("Correcting area-edge triangles within DSF " + tile, true);
  run.report.ResetProgress(0, 99, 1);
  const long long s = Spacing(static_cast<double>(count - 1) / 100);
  const Rect area = run.grid.Area();
  for (std::size_t m = 0; m < count; ++m) {
    Vertex5 v[3];
    for (int i = 0; i < 3; ++i) {
      const Row& row = c.BadEdgeTris[3 * m + i];
      v[i] = {ParseNumber(row.text[0]), ParseNumber(row.text[1]), ParseNumber(row.text[2]),
              ParseNumber(row.text[3]), ParseNumber(row.text[4])};
    }
    Rows record;
    std::vector<PointTriangle> pieces;
    for (const PointTriangle& t : OutsideTriangles(v[0], v[1], v[2], area, run.job.Version)) {
      SplitAtSides(t, run.grid, v, run.job.Version, pieces);
    }
    for (const PointTriangle& t : pieces) {
      for (const PolygonPoint& p : t) record.push_back(PointRow(p));
    }
    while (record.size() < 12) record.push_back(FreeSlot());
    c.GoodEdgeTris.push_back(std::move(record));
    // Counting from m + 1 puts the step after a full group of s triangles, not on the first one.
    if (static_cast<long long>(m + 1) % s == 0) run.report.StepProgress();
  }
  if (!run.flags.DebugOutputMode) return;
  TextFileWriter out("dbg_goodedgetris" + tile + ".txt");
  for (const Rows& record : c.GoodEdgeTris) {
    for (const Row& slot : record) {
      if (slot.text[0] == "-9999") continue;
      out.WriteLine(slot.text[0] + " " + slot.text[1] + " " + slot.text[2] + " " + slot.text[3] +
                    " " + slot.text[4]);
    }
  }
  out.Commit();
}

// Clips every triangle of BadTris against every image. When BadTris is empty, NewGoodTris stays
// without headers, and CreateFinalTriangles relies on that to skip its lookup.
void CorrectMultiImageTriangles(Run& run, Collections& c) {
  if (c.BadTris.empty()) return;
  const std::string tile = run.TileNumberText();
  const ImageGrid& g = run.grid;
  run.report.Log("Correcting multi-image triangles within DSF " + tile, true);
  run.report.ResetProgress(0, g.LonImages * g.LatImages, 1);
  for (int r = 0; r < g.LatImages; ++r) {
    for (int col = 0; col < g.LonImages; ++col) {
      // The header is written before it is known whether anything falls into the image, so an
      // image without pieces still has its entry.
      c.NewGoodTris.push_back(Row::Header(col, r));
      const Rect b = ImageBounds(g, col, r);
      for (std::size_t j = 0; j + 2 < c.BadTris.size(); j += 3) {
        Vertex5 v[3];
        int code[3];
        for (int i = 0; i < 3; ++i) {
          const Row& row = c.BadTris[j + i];
          v[i] = {ParseNumber(row.text[0]), ParseNumber(row.text[1]), ParseNumber(row.text[2]),
                  ParseNumber(row.text[3]), ParseNumber(row.text[4])};
          // The codes are relative to this image, not to the whole area, so they have to be worked
          // out again for each image.
          code[i] = PointRegionCode(v[i].x, v[i].y, b);
        }
        const ClipResult poly = ClipTriangleInsideRectangle(v[0], v[1], v[2], code[0], code[1],
                                                            code[2], b, run.job.Version);
        if (poly.noPoint) continue;
        const int n = poly.polygon.size();
        // Cutting a triangle by a rectangle's four sides adds at most one corner per side, hence 3
        // + 4 = 7 at most. Fewer than three corners enclose no surface.
        if (n < 3 || n > 7) continue;
        int order[kPolygonCapacity];
        const int fan = detail::FanOrder(poly.polygon, order);
        // All triangles of the fan share the first corner in the order. Five corners give three
        // triangles: (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        for (int k = 1; k + 1 < fan; ++k) {
          c.NewGoodTris.push_back(PointRow(poly.polygon[order[0]]));
          c.NewGoodTris.push_back(PointRow(poly.polygon[order[k]]));
          c.NewGoodTris.push_back(PointRow(poly.polygon[order[k + 1]]));
        }
      }
      run.report.StepProgress();
    }
  }
  if (run.flags.DebugOutputMode) WriteRows("dbg_newgoodtris" + tile + ".txt", c.NewGoodTris);
}

// Within an image's group the whole triangles come first, in their input order, followed by the
// clipped pieces. Later stages depend on this order, since the earliest row at a point decides its
// elevation.
void CreateFinalTriangles(Run& run, Collections& c) {
  if (c.GoodTris.empty() && c.NewGoodTris.empty()) return;
  const std::string tile = run.TileNumberText();
  const ImageGrid& g = run.grid;
  run.report.Log("Creating final triangles for DSF " + tile, true);
  run.report.ResetProgress(0, g.LonImages * g.LatImages, 1);
  for (int r = 0; r < g.LatImages; ++r) {
    for (int col = 0; col < g.LonImages; ++col) {
      const Rect b = ImageBounds(g, col, r);
      c.FinalGoodTris.push_back(Row::Header(col, r));
      for (std::size_t t = 0; t + 2 < c.GoodTris.size(); t += 3) {
        // All three corners must lie in this one image; a triangle with a corner elsewhere is left
        // out of the group.
        bool inside = true;
        for (std::size_t i = t; i < t + 3; ++i) {
          inside = inside && PointRegionCode(ParseNumber(c.GoodTris[i].text[0]),
                                             ParseNumber(c.GoodTris[i].text[1]), b) == 22;
        }
        if (inside)
          c.FinalGoodTris.insert(c.FinalGoodTris.end(), c.GoodTris.begin() + t,
                                 c.GoodTris.begin() + t + 3);
      }
      if (!c.NewGoodTris.empty()) {
        const std::size_t h = FindHeader(c.NewGoodTris, col, r);
        for (std::size_t i = h + 1; i < c.NewGoodTris.size() && !c.NewGoodTris[i].IsHeader(); ++i) {
          c.FinalGoodTris.push_back(c.NewGoodTris[i]);
        }
      }
      run.report.StepProgress();
    }
  }
  if (run.flags.DebugOutputMode) WriteRows("dbg_finalgoodtris" + tile + ".txt", c.FinalGoodTris);
}

// The first row at a position sets the elevation for all later rows there and for the area-edge
// slots, so that the pieces meet without a step. Elevations 10, 12 and 11 at one point all become
// 10. When the scan reaches a row, earlier matches have already given it its final value.
void ResolveElevations(Run& run, Collections& c) {
  run.report.Log("Resolving Elevations", true);
  Rows& rows = c.FinalGoodTris;
  if (rows.empty()) return;
  run.report.ResetProgress(0, 99, 1);
  const std::size_t N = rows.size();
  const long long s = Spacing(static_cast<double>(N) / 100);
  const bool debug = run.flags.DebugOutputMode;
  const auto log = [&](const char* what, const Row& a, const Row& later) {
    if (!debug) return;
    run.report.Log(std::string("DEBUG:   Resolved ") + what + " ==> " + a.text[0] + " " +
                       a.text[1] + " ==> " + a.text[2] + " <== " + later.text[2],
                   true);
  };
  // Worked out once, because the scan changes only elevations and so cannot turn a row into a
  // header or back.
  std::vector<bool> header(N);
  for (std::size_t a = 0; a < N; ++a) header[a] = rows[a].IsHeader();
  for (std::size_t a = 0; a < N; ++a) {
    if (!header[a]) {
      for (std::size_t i = a + 1; i < N; ++i) {
        if (header[i]) continue;
        if (rows[a].number[0] == rows[i].number[0] && rows[a].number[1] == rows[i].number[1] &&
            rows[a].number[2] != rows[i].number[2]) {
          // Logged before the change, so that the message still shows the elevation being
          // replaced.
          log("FinalGoodTri", rows[a], rows[i]);
          rows[i].Set(2, rows[a].text[2]);
        }
      }
      for (Rows& record : c.GoodEdgeTris) {
        for (Row& slot : record) {
          // Free slots hold -9999 as their position, so no real vertex matches them.
          if (rows[a].number[0] == slot.number[0] && rows[a].number[1] == slot.number[1] &&
              rows[a].number[2] != slot.number[2]) {
            log("GoodEdgeTri", rows[a], slot);
            slot.Set(2, rows[a].text[2]);
          }
        }
      }
    }
    if (static_cast<long long>(a) % s == 0) run.report.StepProgress();
  }
}

// Averages the unit normals of the triangles that have a corner at the vertex, and returns only
// the x and z parts. The mean is not scaled back to length 1.
std::array<double, 2> ComputeVertexNormal(Run& run, Collections& c, std::size_t vertexRow,
                                          int column, int row) {
  const Rows& rows = c.FinalGoodTris;
  const ImageGrid& g = run.grid;
  const double x0 = rows[vertexRow].number[0];
  const double y0 = rows[vertexRow].number[1];
  const Rect b = ImageBounds(g, column, row);
  int colStart = column, colCount = 1, rowStart = row, rowCount = 1;
  // A vertex on an image's edge also has triangles in the neighbouring image. On the west edge of
  // column 2 the search covers columns 1 and 2, on its east edge 2 and 3. At a corner shared by
  // four images it covers all four, and at the grid's border there is no neighbour to add.
  if (std::fabs(x0 - b.west) < 1e-6 && column - 1 >= 0) {
    colStart = column - 1;
    colCount = 2;
  }
  if (std::fabs(x0 - b.east) < 1e-6 && column + 1 <= g.LonImages - 1) colCount = 2;
  if (std::fabs(y0 - b.south) < 1e-6 && row - 1 >= 0) {
    rowStart = row - 1;
    rowCount = 2;
  }
  if (std::fabs(y0 - b.north) < 1e-6 && row + 1 <= g.LatImages - 1) rowCount = 2;

  std::vector<std::size_t> found;  // first rows of the triangles collected
  for (int cc = colStart; cc < colStart + colCount; ++cc) {
    for (int rr = rowStart; rr < rowStart + rowCount; ++rr) {
      const std::size_t h = FindHeader(rows, cc, rr);
      // Rows are taken in threes from the header on, so a group must hold whole triangles.
      for (std::size_t j = h + 1; j < rows.size() && !rows[j].IsHeader(); j += 3) {
        bool near = false;
        for (std::size_t k = j; k < j + 3; ++k) {
          near = near || (std::fabs(rows[k].number[0] - x0) < 1e-6 &&
                          std::fabs(rows[k].number[1] - y0) < 1e-6);
        }
        if (near) found.push_back(j);
      }
    }
  }
  double sumX = 0.0;
  double sumZ = 0.0;
  for (std::size_t j : found) {
    std::array<double, 3> m[3];
    for (int k = 0; k < 3; ++k) {
      const double lon = rows[j + k].number[0];
      const double lat = rows[j + k].number[1];
      // Degrees are scaled to the elevation's unit, with longitude shrunk by the cosine of the
      // latitude: at 60 degrees one degree counts as 55560 instead of 111120. Latitude is negated,
      // so z grows towards the south.
      m[k] = {lon * 111120.0 * std::cos(lat * std::numbers::pi / 180), rows[j + k].number[2],
              -lat * 111120.0};
    }
    const auto a = Unit(m[2][0] - m[0][0], m[2][1] - m[0][1], m[2][2] - m[0][2]);
    const auto bb = Unit(m[1][0] - m[0][0], m[1][1] - m[0][1], m[1][2] - m[0][2]);
    // The order of the factors decides the side: corners running clockwise as seen from above give
    // a normal that points up.
    const auto n =
        Unit(a[1] * bb[2] - a[2] * bb[1], a[2] * bb[0] - a[0] * bb[2], a[0] * bb[1] - a[1] * bb[0]);
    sumX += n[0];
    sumZ += n[2];
  }
  double nx = 0.0;
  double nz = 0.0;
  if (!found.empty()) {
    nx = sumX / static_cast<double>(found.size());
    nz = sumZ / static_cast<double>(found.size());
  }
  // The text is appended for one vertex after another and stays in the collections; nothing is
  // written to disk here.
  if (run.flags.DebugOutputMode) {
    std::string& out = c.TriArrayDebugText;
    const Row& v = rows[vertexRow];
    out += "Vertex = " + v.text[0] + "   " + v.text[1] + "   " + v.text[2] + "   " + v.text[3] +
           "   " + v.text[4] + "\r\n";
    out += "NumTris = " + N0(static_cast<double>(found.size())) + "\r\n";
    for (std::size_t j : found) {
      for (std::size_t k = j; k < j + 3; ++k) {
        const Row& p = rows[k];
        out += p.text[0] + " " + p.text[1] + " " + p.text[2] + " " + p.text[3] + " " + p.text[4] +
               "\r\n";
      }
    }
    out += "Norms =    X: " + N9(nx) + "    Z:" + N9(nz) + "\r\n";
  }
  return {nx, nz};
}

void SetSTCoordinatesAndNormals(Run& run, Collections& c) {
  Rows& rows = c.FinalGoodTris;
  if (rows.empty()) return;
  const ImageGrid& g = run.grid;
  const std::string tile = run.TileNumberText();
  run.report.Log("Setting ST coordinates and vertex normals for DSF " + tile, true);
  run.report.ResetProgress(1, g.LonImages * g.LatImages - 1, 1);
  // In other modes the normals stay as they came, and only the texture coordinates are set.
  const bool normals = run.flags.mode == RunMode::XPlane || run.flags.mode == RunMode::Batch;
  for (int r = 0; r < g.LatImages; ++r) {
    for (int col = 0; col < g.LonImages; ++col) {
      const Rect b = ImageBounds(g, col, r);
      std::size_t h = FindHeader(rows, col, r);
      for (std::size_t i = h + 1; i < rows.size() && !rows[i].IsHeader(); ++i) {
        // The position becomes a fraction of the image: longitude 0.0625 in an image from 0 to
        // 0.25 gives 0.25.
        double s = (ParseNumber(rows[i].text[0]) - b.west) / (b.east - b.west);
        double t = (ParseNumber(rows[i].text[1]) - b.south) / (b.north - b.south);
        // Written as a negation so that NaN, for which every comparison is false, also ends up as
        // 0.
        if (!(s >= 0)) s = 0;
        if (s > 1) s = 1;
        if (!(t >= 0)) t = 0;
        if (t > 1) t = 1;
        rows[i].Set(5, N9(s));
        rows[i].Set(6, N9(t));
      }
      if (normals) {
        h = FindHeader(rows, col, r);
        for (std::size_t i = h + 1; i < rows.size() && !rows[i].IsHeader(); ++i) {
          // A vertex is skipped only when both parts of its normal are present.
          if (rows[i].number[3] != NoPoint && rows[i].number[4] != NoPoint) {
            continue;
          }
          const auto n = ComputeVertexNormal(run, c, i, col, r);
          const std::string x = rows[i].text[0];
          const std::string y = rows[i].text[1];
          // The normal goes to every row at this position, in other images too. Shared vertices
          // thus get one common normal, and their later copies are skipped by the test above
          // instead of being computed again.
          for (Row& k : rows) {
            if (k.text[0] == x && k.text[1] == y) {
              k.Set(3, N9(n[0]));
              k.Set(4, N9(n[1]));
            }
          }
        }
      }
      run.report.StepProgress();
    }
  }
  if (run.flags.DebugOutputMode) {
    WriteRows("dbg_finalgoodtriswithSTnorms" + tile + ".txt", rows);
  }
}

}  // namespace veltrana::reference
