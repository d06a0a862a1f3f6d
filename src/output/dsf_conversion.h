#pragma once

#include <optional>
#include <string>

#include "dsflib/dsf_model.h"

namespace veltrana {

struct Run;

// How turning a DSF text into a placed DSF went: the step that failed, and why.
struct DsfConversion {
  enum class Step { None, Convert, Pack, Place };
  Step failed = Step::None;
  std::string reason;  // such as "the converter exited with status 3"
  bool Ok() const { return failed == Step::None; }
};

// Converts the text at `textPath` into the DSF `target`. The converter writes the DSF into the
// run's temporary folder, where the project's own DSF reader checks it (header, atoms, MD5
// footer); with `pack`, 7-Zip packs it there and the archive is checked the same way. Only then
// does the result go beside `target` under a temporary name and get renamed into place, so a DSF
// that fails any step never appears under its final name (and an older file there is left alone).
// When the converter is the project's own veltrana-dsftool, the program converts the text itself
// with the same code (logged once per run) instead of starting it. The archive holds just the
// DSF's file name, as X-Plane's own packed tiles do.
// The progress bar moves while the text is converted and while the DSF is packed; `packing`, when
// not empty, is logged (also to the status line) as packing begins.
DsfConversion ConvertTextToDsf(Run& run, const std::string& textPath, const std::string& target,
                               bool pack, const std::string& packing = {});

// The DSF that the program built itself from the new text's lines (as ConvertTextToDsf would
// convert that text in-process), written, packed with `pack`, checked and placed as `target` in
// the same way.
DsfConversion PlaceOwnDsf(Run& run, dsflib::DsfFile model, const std::string& target, bool pack,
                          const std::string& packing = {});

// What is wrong with the DSF file (unpacked first when it is a 7z archive), or nothing when its
// header, atoms and MD5 footer are sound.
std::optional<std::string> DsfFileProblem(const std::string& path);

}  // namespace veltrana
