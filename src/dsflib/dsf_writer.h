#pragma once

#include <string>

#include "dsflib/dsf_model.h"

namespace veltrana::dsflib {

// Builds the bytes of a DSF: header, HEAD{PROP}, DEFN{TERT,OBJT,POLY,NETW,DEMN}, GEOD (each
// pool followed by its scale atom), CMDS, DEMS when there are rasters, and the MD5 footer.
// Throws DsfError when the model cannot be stored (a 16-bit pool value above 65535, a list
// longer than a command can hold, a definition too large for its opcode, missing scales, ...).
std::string WriteDsf(const DsfFile& dsf);

}  // namespace veltrana::dsflib
