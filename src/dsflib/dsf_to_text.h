#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dsflib/dsf_model.h"

namespace veltrana::dsflib {

// Receives the text in pieces, in order.
using TextSink = std::function<void(std::string_view)>;

// Receives each raster layer's samples with the name its side file gets.
using RasterSink = std::function<void(const std::string& fileName, std::string_view samples)>;

// Shifts added to definition indices, so that several DSFs print as one text.
struct DefinitionShift {
  std::uint32_t terrain = 0;
  std::uint32_t object = 0;
  std::uint32_t polygon = 0;
  std::uint32_t network = 0;
};

struct DsfTextOptions {
  std::string fileLabel;  // echoed on the "# file:" line
  // Side files are named rasterBase + "." + raster name + ".raw"; a layer past the last raster
  // name gets a name of its own ("unnamed_layer_<n>"), announced on a comment line.
  std::string rasterBase;
  bool rasterFiles = true;  // false: stdout output, RASTER_DATA lines carry no file name
  DefinitionShift shift;
};

// The text's first four lines ("I", the "800" line naming `writer`, "DSF2TEXT", a blank line).
std::string DsfTextBanner(std::string_view writer);

// Writes one DSF in the DSF2TEXT form, from its "# file:" line to its "# Result code: 0" line:
// pool comments, the DIVISIONS and HEIGHTS guesses, properties, definitions, raster lines, then
// the geometry in command order. The whole command stream is checked before the first byte goes
// to `text`, so a DsfFormatError leaves nothing half-written.
void WriteDsfText(const DsfFile& dsf, const DsfTextOptions& options, const TextSink& text,
                  const RasterSink& rasters);

// What the text of one DSF would guess for DIVISIONS and HEIGHTS.
struct HeightGuess {
  int divisions = 2;
  double step = 1.0;
  double offset = 0.0;
  std::size_t relevantPools = 0;
};
HeightGuess GuessDivisionsAndHeights(const DsfFile& dsf);

}  // namespace veltrana::dsflib
