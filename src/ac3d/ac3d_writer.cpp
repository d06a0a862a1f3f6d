#include "ac3d/ac3d_writer.h"

#include "planning/errors.h"

namespace veltrana {

// The AC3D export is being built; until it lands an AC3D run stops with this error.
bool WriteAc3dModel(Run&) {
  throw ConversionError("The AC3D export is not available in this build");
}

}  // namespace veltrana
