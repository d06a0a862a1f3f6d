#pragma once

#include <string>

namespace veltrana {

struct Run;

// The model file of the current tile, in the working folder: Scenery_DSFn_AC3D.ac.
std::string Ac3dFileName(const Run& run);

// Writes the current tile's model from its collections: the materials, in debug mode the
// intermediate triangle sets as coloured layers, then one textured object per image.
void WriteAc3dFile(Run& run);

}  // namespace veltrana
