#pragma once

#include "mesh/geometry.h"
#include "model/image_grid.h"

namespace veltrana {

struct Run;

// Cuts every triangle of BadTris with the images it reaches and groups the pieces, as fans,
// under their images in NewGoodTris (per image, pieces in BadTris order). Each triangle is cut
// only against the images its bounding box touches; the others could only give the NoPoint
// result. In debug mode writes "dbg_newgoodtris" + tile + ".txt".
void CorrectMultiImageTriangles(Run& run);

namespace detail {

// True when ClipTriangleInsideRectangle with `rect` is sure to give the triangle's three vertices
// and nothing else: all strictly inside, no corner of `rect` in the closed triangle, three
// distinct positions, real elevations, and no coordinate that the cut's snapping to zero would
// move. The cut is then the three vertices ordered clockwise.
bool CutKeepsWholeTriangle(const Vertex5& v1, const Vertex5& v2, const Vertex5& v3,
                           const int code[3], const Rect& rect);

// The order in which the fan of a cut piece (clockwise, as the cut gives it) takes its points,
// as indices into `polygon`, the fan's apex first; returns how many. Nearly always the cut's own
// order. Where a mesh edge passes an image corner closer than the text's last decimal, that order
// can lay a fan triangle flat along a side once written (its middle point then inside the next
// triangle's edge: a T-junction) or fold one over its neighbours; the points are then taken in
// the exact clockwise order of their text, each position once, from the first point whose fan
// turns clockwise throughout.
int FanOrder(const Polygon& polygon, int* order);

}  // namespace detail
}  // namespace veltrana
