#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrana {

struct Run;

inline constexpr std::string_view kDsfMagic = "XPLNEDSF";
// The line with which the converter closes every text it wrote in full.
inline constexpr std::string_view kClosingLine = "# Result code: 0";

// Makes sure the current tile's source DSF exists as text at run.SourceTextPath. The converter
// writes it into a new folder of the run's temporary folder (run.SourceFolder), from a copy
// unpacked there when the installed file is 7-Zip-packed, so the installed scenery is only ever
// read. In debug mode the text goes to the working folder and is kept; a text found there is
// reused when it is complete and newer than its DSF. When the converter is the project's own
// veltrana-dsftool, the program converts the DSF itself (unpacking a packed one in memory) and
// leaves the text in run.DsfTextLines, written to run.SourceTextPath only in debug mode.
// Throws TileFailure when the converter fails or its text is not complete, and IoError /
// ConversionError naming the file when the source cannot be read or unpacked.
void PrepareSourceText(Run& run);

// Reads the current tile's text into run.DsfTextLines ("Reading DSF n"), unless the program's own
// conversion left it there, and deletes the text file unless debug output is on.
void ReadSourceText(Run& run);

// True when the file's last line is the converter's closing line.
bool TextIsComplete(const std::string& path);

// Why a text that the converter was to write cannot be used, given its exit status, or nothing
// when it exited with 0 and the text is complete.
std::optional<std::string> ConvertedTextProblem(int status, const std::string& textPath);

// Removes the current tile's source folder, with its text and raster side files, if it has one.
void LeaveSourceFolder(Run& run);

}  // namespace veltrana
