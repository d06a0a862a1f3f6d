#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The settings lines of a text (those whose first word is PROPERTY, DIVISIONS or HEIGHTS), in
// text order and trimmed as the conversion reads them, with their line numbers (from 1).
struct SettingLine {
  std::string_view text;
  std::size_t number = 0;
};
std::vector<SettingLine> SettingLinesOf(std::string_view text);

namespace detail {
class TextParser;
}

// The conversion of TextToDsfWithSizes, with the text handed over line by line instead of whole:
// first the text's settings lines (SettingLinesOf), then every line of the text in order, the
// settings lines among them. For the same text it gives the same DSF, and for a line that does
// not parse the same DsfTextError, numbered as the text's lines are. A settings line among the
// lines that is not the next of those given first, or one given first that the lines lack, throws
// DsfError: the tile and its pools depend on them. A line is given without its line end; Lines()
// takes several, each ended by LF.
class TextLineConverter {
 public:
  explicit TextLineConverter(SizedFileLoader loadFile);
  ~TextLineConverter();
  TextLineConverter(const TextLineConverter&) = delete;
  TextLineConverter& operator=(const TextLineConverter&) = delete;

  void Setting(std::string_view line, std::size_t number = 0);
  void Line(std::string_view line);
  void Lines(std::string_view text);
  // A PATCH_VERTEX line of `count` numbers, each the value its word reads as.
  void PatchVertex(const double* values, std::size_t count);
  // The DSF of the lines given; the converter is done with.
  DsfFile Finish();

 private:
  std::unique_ptr<detail::TextParser> parser_;
};

}  // namespace veltrana::dsflib
