#pragma once

#include <stdexcept>
#include <string>

namespace veltrana {

// A file could not be created, opened, read or written.
struct IoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A text could not be converted to the value a field needs.
struct ConversionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One tile's output could not be made. The run records why and goes on with the next tile, so
// it ends with errors instead of "Done".
struct TileFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace veltrana
