#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dsflib/dsf_model.h"
#include "output/mesh_check.h"

namespace veltrana {

struct Run;

inline constexpr int VerticesPerPrimitive = 252;

// Lines between the definitions and the result line from which the new text is copied in two
// parts at once.
inline constexpr std::size_t kLinesForTwoParts = 400000;

// Writes the current tile's new DSF text (the source text with the area's terrain taken out, the
// area-edge triangles replaced by their outside pieces, and one new patch per image with
// triangles; only those images are defined, with a warning in the log when they are more than
// X-Plane is known to load), logs the mesh check, converts it and, for X-Plane 10, 11 and 12,
// packs it. Once the text is written, the source text and the tile's mesh collections are emptied
// (all but TriArrayDebugText), before the conversion. The second form copies the text in two
// parts from `linesForTwoParts` lines on (see WriteNewDsfText); the result is the same. When the
// job's converter is the program's own and debug mode is off, the DSF is built from the new
// text's lines without writing the text (BuildNewDsf); it is the same DSF.
void WriteNewDsf(Run& run);
void WriteNewDsf(Run& run, std::size_t linesForTwoParts);

// Writes the tile's new DSF text to `path` and returns the source's and the new text's terrain
// areas. The part of the source text from a patch header near the middle up to the result line
// is copied on a worker when that span has at least `linesForTwoParts` lines and the run has
// more than one worker; `inTwoParts` tells whether that part was used.
struct NewDsfTextCopy {
  double sourceArea = 0.0;
  double newArea = 0.0;
  bool inTwoParts = false;
  TerrainCorners corners;
};
NewDsfTextCopy WriteNewDsfText(Run& run, const std::string& path, std::size_t linesForTwoParts);
// The same, with the new vertices that kept triangles take on their edges found already.
NewDsfTextCopy WriteNewDsfText(Run& run, const std::string& path, std::size_t linesForTwoParts,
                               const EdgePointIndex& newVertices);

// The tile's new DSF built straight from the lines of the new text as they are made, without the
// text: the DSF that converting WriteNewDsfText's text at `textPath` in-process gives, with the
// same areas. Nothing is written to `textPath`; raster files named by relative paths are looked
// for beside it. Throws dsflib::DsfError where that conversion fails (also, with another message,
// where the copy gives the text settings lines other than the source's).
struct NewDsfBuild {
  dsflib::DsfFile dsf;
  NewDsfTextCopy copy;
};
NewDsfBuild BuildNewDsf(Run& run, const std::string& textPath, std::size_t linesForTwoParts,
                        const EdgePointIndex& newVertices);

// Where a source terrain triangle lies against the area: outside it (kept), inside it (captured
// and dropped), or across its edge (replaced by its outside pieces).
enum class SourceTriangle { Outside, Inside, CrossesEdge };
SourceTriangle PlaceSourceTriangle(const double x[3], const double y[3], const Rect& area);

}  // namespace veltrana
