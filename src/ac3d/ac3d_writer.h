#pragma once

#include <string>

#include "planning/generate.h"

namespace veltrana {

struct Run;

// The model file of the current tile, in the working folder: Scenery_DSFn_AC3D.ac.
std::string Ac3dFileName(const Run& run);

// Writes the current tile's model from its collections: the materials, in debug mode the
// intermediate triangle sets as coloured layers, then one textured object per image.
void WriteAc3dFile(Run& run);

// The body of an AC3D run: prepares the run, then for every tile captures, cuts and writes one
// .ac model, with a cancel check before each stage. A tile whose source cannot be converted is
// given up and the run ends with errors. A run that ends after the first capture for X-Plane 8 or
// 9 (whose DSFs carry no elevation raster) is done.
RunOutcome WriteAc3dModel(Run& run);

}  // namespace veltrana
