#pragma once

#include <string_view>

#include "dsflib/dsf_model.h"

namespace veltrana::dsflib {

// Parses a whole DSF held in memory. Atoms are looked up by ID (order among siblings does not
// matter, unknown atoms are skipped); HEAD, DEFN, GEOD, CMDS, PROP, TERT, OBJT, POLY and NETW
// must be there. Any structural fault throws a DsfFormatError naming its byte offset. The MD5
// footer is not checked here; see DsfChecksumMatches.
DsfFile ReadDsf(std::string_view bytes);

// True when the last 16 bytes are the MD5 of everything before them.
bool DsfChecksumMatches(std::string_view bytes);

}  // namespace veltrana::dsflib
