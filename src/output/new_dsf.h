#pragma once

#include <string>

#include "mesh/geometry.h"

namespace veltrana {

struct Run;

inline constexpr int VerticesPerPrimitive = 252;

// Writes the current tile's new DSF text (the source text with the area's terrain taken out, the
// area-edge triangles replaced by their outside pieces and one new patch per image), logs the
// mesh check, converts it and, for X-Plane 10 and 11, packs it.
void WriteNewDsf(Run& run);

// Twice the signed area of a triangle in square degrees, as the mesh check adds it up.
double TriangleArea(double x1, double y1, double x2, double y2, double x3, double y3);

// Where a source terrain triangle lies against the area: outside it (kept), inside it (captured
// and dropped), or across its edge (replaced by its outside pieces).
enum class SourceTriangle { Outside, Inside, CrossesEdge };
SourceTriangle PlaceSourceTriangle(const double x[3], const double y[3], const Rect& area);

// The mesh check line: whether the physical terrain of the new text covers the same area as the
// source's (to 1e-9 relative), and by how much it differs when not.
std::string MeshCheckMessage(const std::string& tileNumber, double sourceArea, double newArea);

}  // namespace veltrana
