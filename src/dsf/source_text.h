#pragma once

#include <string>

namespace veltrana {

struct Run;

inline constexpr std::string_view kDsfMagic = "XPLNEDSF";

// Makes sure the current tile's source DSF exists as text at its path + ".txt": an existing text
// is reused; otherwise the DSF converter writes it, from a copy unpacked into the run's temporary
// folder when the installed file is 7-Zip-packed. The installed file is only ever read.
// Throws IoError / ConversionError naming the file when the source cannot be read or unpacked.
void PrepareSourceText(Run& run);

// Reads the current tile's text into run.DsfTextLines ("Reading DSF n") and deletes the text file
// unless debug output is on.
void ReadSourceText(Run& run);

}  // namespace veltrana
