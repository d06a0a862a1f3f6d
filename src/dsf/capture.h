#pragma once

#include <cstdint>

namespace veltrana {

struct Run;

// The class of a captured triangle.
enum CaptureClass : int { kNotCaptured = 0, kCrossesAreaEdge = 1, kInsideArea = 3 };

// The first stage of a tile: the source text prepared and read, its terrain walked, every
// triangle of the area captured, and in debug mode the four capture files written.
void CaptureDsfTerrain(Run& run);

// Walks run.DsfTextLines and captures each terrain triangle (steps of the walk only; the text
// must already be read).
void WalkDsfTerrain(Run& run);

// The same walk with the text shared out among up to `parts` workers; the result is the same
// for any number of parts.
void WalkDsfTerrainInParts(Run& run, int parts);

// The four capture debug files of the current tile.
void WriteCaptureDebugFiles(const Run& run);

}  // namespace veltrana
