#pragma once

namespace veltrana {

struct Run;

// The body of an AC3D run: prepares the run, then for every tile captures and cuts the terrain
// and writes one .ac model. Returns true when the run went through to its end.
bool WriteAc3dModel(Run& run);

}  // namespace veltrana
