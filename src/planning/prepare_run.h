#pragma once

namespace veltrana {

struct Run;

inline constexpr const char* kImageCountNotWholeMessage =
    "One of the \"number of images\" fields is not a whole number, please correct the values in "
    "these fields and try again.";

// Validates the job, announces the debug modes, computes the area and image grid and builds the
// tile list. Leaves run.JobValid and run.DsfFilesFound set; the caller goes on only when both are.
// Throws ConversionError when a start number is not an integer.
void PrepareRun(Run& run);

}  // namespace veltrana
