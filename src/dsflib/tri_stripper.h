#pragma once

#include <cstdint>
#include <vector>

namespace veltrana::dsflib {

// The result of stripping: strips in the usual alternating order (triangle k of a strip is
// v[k], v[k+1], v[k+2] for even k and v[k+1], v[k], v[k+2] for odd k), and the triangles that
// joined no strip as a plain list of vertex triples.
struct StripSet {
  std::vector<std::vector<std::uint32_t>> strips;
  std::vector<std::uint32_t> triangles;
};

// Cuts a triangle list (vertex ids, three per triangle) into strips of at most `maxVertices`
// vertices. Every triangle comes out exactly once with its winding (its vertices may be rotated);
// degenerate triangles and triangles that would form a strip of one stay in the list.
StripSet StripTriangles(const std::vector<std::uint32_t>& triangles, std::size_t maxVertices = 255);

}  // namespace veltrana::dsflib
