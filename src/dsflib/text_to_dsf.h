#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dsflib/dsf_model.h"

namespace veltrana::dsflib {

// Returns the bytes of a raster side file named on a RASTER_DATA line; throws DsfError when it
// cannot be read.
using FileLoader = std::function<std::string(const std::string& path)>;

// Converts DSF text (the DSF2TEXT form) into a DSF model. Point pools follow the text's settings:
// DIVISIONS buckets, the HEIGHTS elevation range (0 to 65535 m without a HEIGHTS line), values
// truncated onto each pool's steps, float32 scales and offsets.
// Properties, DIVISIONS and HEIGHTS may appear anywhere; definitions are numbered in the order
// they appear. Throws DsfTextError naming the line for any line that does not parse or cannot be
// stored, for a triangle list that is not a multiple of 3, a primitive outside a patch, a strip or
// fan of more than 255 vertices, an empty patch, and missing or out-of-range tile bounds.
DsfFile TextToDsf(std::string_view text, const FileLoader& loadFile);

// As FileLoader, also told how many bytes the RASTER_DATA line's width x height x bpp make, so
// that a file of another size can be refused before it is read.
using SizedFileLoader =
    std::function<std::string(const std::string& path, std::uint64_t expectedBytes)>;
DsfFile TextToDsfWithSizes(std::string_view text, const SizedFileLoader& loadFile);

}  // namespace veltrana::dsflib
