#pragma once

// The mesh correction stages as plain scans over text rows: every image against every triangle,
// header entries searched from the start of a list, every entry compared with every later one. Slow
// on purpose; the stages must give the same collections, files and reporter calls.

#include <array>
#include <string>
#include <vector>

#include "model/image_grid.h"
#include "model/mesh_records.h"

namespace veltrana {

class DsfText;
struct Run;

namespace reference {

// One entry: seven text fields, and the number each reads as (kept next to the text so the
// all-pairs scans do not spend their time parsing).
struct Row {
  std::array<std::string, VertexFieldCount> text;
  std::array<double, VertexFieldCount> number{};

  void Set(int field, std::string value);
  static Row Header(int c, int r);
  bool IsHeader() const { return text[0] == "Image"; }
  bool operator==(const Row& other) const { return text == other.text; }
};
using Rows = std::vector<Row>;

// The collections the stages read and write, as text. GoodEdgeTris records hold twelve slots
// (more when an outside part has more than four triangles), free ones "-9999"; NewGoodTris and
// FinalGoodTris carry their "Image" header entries.
struct Collections {
  Rows BadTris;
  Rows GoodTris;
  Rows BadEdgeTris;
  std::vector<Rows> GoodEdgeTris;
  Rows NewGoodTris;
  Rows FinalGoodTris;
  std::string TriArrayDebugText;
};

// The stages' inputs of a run, as text.
Collections InputsOf(const Run& run);

// The run's collections as text, in the shapes above.
Rows TextRows(const VertexList& records, const DsfText& text);
Rows GroupRows(const std::vector<VertexList>& groups, const ImageGrid& grid, const DsfText& text);
std::vector<Rows> EdgeRecordRows(const std::vector<VertexList>& records, const DsfText& text);

// The stages; each reads the grid, version, mode, debug flag and tile number from `run` and
// reports through run.report.
void CorrectAreaEdgeTriangles(Run& run, Collections& c);
void CorrectMultiImageTriangles(Run& run, Collections& c);
void CreateFinalTriangles(Run& run, Collections& c);
void ResolveElevations(Run& run, Collections& c);
void SetSTCoordinatesAndNormals(Run& run, Collections& c);
std::array<double, 2> ComputeVertexNormal(Run& run, Collections& c, std::size_t vertexRow,
                                          int column, int row);

}  // namespace reference
}  // namespace veltrana
