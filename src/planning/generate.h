#pragma once

#include <string>

#include "model/run.h"

namespace veltrana {

// The separator line around a generation.
inline constexpr const char* kSeparatorLine = "-------------------------------------";

// The body of an X-Plane generation: the run's preparation, then Method 1's stages over every
// tile (with a cancel check before each) or Method 2's polygon files and overlay DSFs, and the
// "Done in" message.
RunOutcome GenerateXPlane(Run& run);

// The body of an AC3D run: prepares the run, then for every tile captures, cuts and writes one
// .ac model, with a cancel check before each stage. A tile whose source cannot be converted is
// given up and the run ends with errors. A run that ends after the first capture for X-Plane 8 or
// 9 (whose DSFs carry no elevation raster) is done.
RunOutcome WriteAc3dModel(Run& run);

// "Done in 0h:1m:5s. Place your images in "Custom Scenery\KSTF\textures"" for e whole seconds;
// when the package's textures are all in place (texturesInPlace of them, more than 0), "Done in
// 0h:1m:5s. All 4 textures are in place in "Custom Scenery\KSTF\textures"".
std::string DoneMessage(long long seconds, const std::string& scenery, int texturesInPlace = 0);

}  // namespace veltrana
