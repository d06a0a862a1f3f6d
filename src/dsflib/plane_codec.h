#pragma once

#include <cstdint>
#include <string>

#include "dsflib/detail/byte_io.h"
#include "dsflib/dsf_model.h"

namespace veltrana::dsflib {

// Reads one plane of `count` values (2 or 4 bytes wide) stored with `encoding` into out[0..count).
// Differenced sums wrap at the value width. Throws DsfFormatError on a run of length 0, a run
// that overshoots the plane, or data past the atom.
void DecodePlane(detail::ByteReader& in, PlaneEncoding encoding, std::uint32_t count, int width,
                 std::uint32_t* out);

// Appends `count` values (2 or 4 bytes wide) stored with `encoding`. Run-length forms start a
// repeat run wherever two equal values follow each other and gather everything else in literal
// runs; runs hold at most 127 values.
void EncodePlane(std::string& out, PlaneEncoding encoding, const std::uint32_t* values,
                 std::uint32_t count, int width);

}  // namespace veltrana::dsflib
