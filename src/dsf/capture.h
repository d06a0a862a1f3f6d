#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrana {

struct Run;

// The class of a captured triangle.
enum CaptureClass : int { kNotCaptured = 0, kCrossesAreaEdge = 1, kInsideArea = 3 };

// The first stage of a tile: the source text prepared and read, its terrain walked, every
// triangle of the area captured, and in debug mode the four capture files written.
void CaptureDsfTerrain(Run& run);

// Lines per part of the terrain walk below which a text is not worth sharing out.
inline constexpr std::size_t kLinesPerWalkPart = 200000;

// Walks run.DsfTextLines and captures each terrain triangle (steps of the walk only; the text
// must already be read). The text is shared out among up to run.flags.Workers workers, one part
// per `linesPerPart` lines or more; returns how many parts counted (see WalkDsfTerrainInParts).
int WalkDsfTerrain(Run& run, std::size_t linesPerPart = kLinesPerWalkPart);

// The same walk with the text shared out among up to `parts` workers; the result, progress
// included, is the same for any number of parts. Returns how many parts counted: those up to
// the first whose first line the walk before it did not stop at.
int WalkDsfTerrainInParts(Run& run, int parts);

// The four capture debug files of the current tile.
void WriteCaptureDebugFiles(const Run& run);

}  // namespace veltrana
