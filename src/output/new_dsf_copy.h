#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mesh/edge_points.h"
#include "output/new_dsf.h"

namespace veltrana {

struct Run;
class NewPatches;
class NewDsfLines;
class TextFileWriter;

// Copies the source text of the tile to `out` as the new text: the definitions of the images that
// `patches` use after the source's last TERRAIN_DEF, the terrain inside the area left out, the
// area-edge triangles replaced by their outside pieces, and the new patches at the result line.
// When the span from the definitions to the result line has at least `linesForTwoParts` lines and
// the run has more than one worker, the part of it from a patch header near its middle is copied
// on a worker into memory while this thread copies the part before it. Source triangles kept
// whole beside the new terrain are split at the vertices of `newVertices` inside their edges (see
// KeptTriangleSplitter). Returns the source's and the new text's terrain areas and whether the
// worker's part was used.
NewDsfTextCopy CopySourceText(Run& run, TextFileWriter& out, NewPatches& patches,
                              std::size_t linesForTwoParts, const EdgePointIndex& newVertices);
// The same, with the lines going straight to a DSF being built and `patches` made without a
// path.
NewDsfTextCopy CopySourceText(Run& run, NewDsfLines& out, NewPatches& patches,
                              std::size_t linesForTwoParts, const EdgePointIndex& newVertices);

// The settings lines (PROPERTY, DIVISIONS, HEIGHTS) that the copy of the source text gives the
// new text, in order, as far as they can be told without copying it: the source text's own, the
// creation agent's replaced. A copy that gives others is told by the DSF converter fed with it.
std::vector<std::string> NewTextSettingLines(const Run& run);

// The positions of every physical terrain triangle of the source text (still in
// run.DsfTextLines) and of the new text that CopySourceText writes from it, far from the area
// too, as CopySourceText gives those near it; for counting the whole texts' T-junctions. Writes
// nothing and reports no progress.
TerrainCorners WholeTerrainCorners(Run& run, const EdgePointIndex& newVertices);

}  // namespace veltrana
