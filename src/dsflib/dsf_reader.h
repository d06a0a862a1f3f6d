#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dsflib/dsf_model.h"

namespace veltrana::dsflib {

// Parses a whole DSF held in memory. Atoms are looked up by ID (order among siblings does not
// matter, unknown atoms are skipped); HEAD, DEFN, GEOD, CMDS, PROP, TERT, OBJT, POLY and NETW
// must be there. Any structural fault throws a DsfFormatError naming its byte offset. The MD5
// footer is not checked here; see DsfChecksumMatches.
DsfFile ReadDsf(std::string_view bytes);

// Gives the first `count` bytes of a DSF, or all of it when it is shorter.
using DsfStartReader = std::function<std::string(std::size_t count)>;

// A DSF's properties (the HEAD atom's PROP strings as name, value pairs, in file order), read
// from the start of the file alone: up to the end of HEAD, stepping over any atom before it by its
// length (DSFLib writes HEAD first). Throws DsfFormatError for a missing cookie, another version,
// a missing HEAD or PROP atom, an atom that runs past the end of the file, or an odd number of
// property strings.
std::vector<std::pair<std::string, std::string>> ReadDsfProperties(const DsfStartReader& start);

// The properties of the DSF file at `path`, read as ReadDsfProperties does: a raw DSF, or one
// packed alone in a 7z archive as X-Plane 10 and later ship their tiles, unpacked only as far as
// needed. Throws DsfError naming the path when the file cannot be read or unpacked or is no DSF.
std::vector<std::pair<std::string, std::string>> ReadDsfFileProperties(const std::string& path);

// True when the last 16 bytes are the MD5 of everything before them.
bool DsfChecksumMatches(std::string_view bytes);

}  // namespace veltrana::dsflib
