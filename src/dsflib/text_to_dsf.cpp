#include "dsflib/text_to_dsf.h"

#include <array>
#include <optional>
#include <vector>

#include "dsflib/detail/text_parser.h"
#include "dsflib/dsf_builder.h"
#include "dsflib/dsf_error.h"
#include "dsflib/number_text.h"

namespace veltrana::dsflib {
namespace detail {
namespace {

const char* const kBoundNames[] = {"sim/west", "sim/east", "sim/south", "sim/north"};

}  // namespace

DsfFile TextParser::Run() {
  // On a big text the first pass searches the text on as many threads as there are workers and
  // the caller; the workers start reading the lines after it, as they would only slow it down.
  const bool threaded = options_.workers > 0 && text_.size() >= options_.threadedFrom;
  ScanSettings(threaded ? options_.workers + 1 : 1);
  std::optional<BlockReader> blocks;
  if (threaded) blocks.emplace(text_, options_);
  StartLines();
  line_ = blocks ? ReadBlocks(*blocks) : ReadLines();
  blocks.reset();
  return Close();
}

// After the first pass: the tile and the builder.
void TextParser::StartLines() {
  SetTileBounds(bounds_);
  builder_.emplace(tile_);
}

// After the last line: what is still open, and the final checks.
DsfFile TextParser::Close() {
  if (inWinding_ || inPolygon_)
    Fail(polygonLine_, "polygon is not closed (END_WINDING / END_POLYGON missing)");
  if (inSegment_) Fail(segmentLine_, "road segment is not closed (END_SEGMENT missing)");
  // A missing END_PRIMITIVE / END_PATCH at the end of the text closes them.
  if (inPrimitive_) EndPrimitive();
  if (inPatch_) EndPatch();
  CheckDefinitions();
  // RASTER_DEF names and RASTER_DATA layers are stored independently, like in the DSF itself.
  builder_->Finish(dsf_);
  return std::move(dsf_);
}

void TextParser::StreamSetting(std::string_view line, std::size_t number) {
  if (streamStarted_) throw DsfError("a settings line came after the first line of the text");
  const std::string_view trimmed = TrimLine(line);
  streamSettings_.emplace_back(trimmed);
  line_ = number;
  ScanSetting(trimmed);
  line_ = 0;
}

void TextParser::StartStream() {
  if (streamStarted_) return;
  streamStarted_ = true;
  StartLines();
}

void TextParser::StreamLine(std::string_view raw) {
  StartStream();
  ++line_;
  const std::string_view line = TrimLine(raw);
  if (line.empty()) return;
  try {
    std::string_view rest = line;
    const std::string_view keyword = NextWord(rest);
    // The settings were read from the lines given first: each one met here must be the next of
    // them, or the tile and the pools would not be the text's.
    if (keyword == "PROPERTY" || keyword == "DIVISIONS" || keyword == "HEIGHTS") {
      if (settingsMet_ == streamSettings_.size() || streamSettings_[settingsMet_] != line)
        Fail("a settings line that is not the next of the settings given first");
      ++settingsMet_;
    }
    Line(line);
  } catch (const DsfTextError&) {
    throw;
  } catch (const DsfError& e) {
    throw DsfTextError(line_, e.what());
  }
}

void TextParser::StreamPatchVertex(const double* values, std::size_t count) {
  StartStream();
  ++line_;
  try {
    // As PatchVertex would read the line of these numbers.
    if (!inPrimitive_) Fail("PATCH_VERTEX outside a primitive");
    if (count != depth_)
      Fail("PATCH_VERTEX needs " + std::to_string(depth_) + " fields, found " +
           std::to_string(count));
    std::copy_n(values, depth_, point_);
    builder_->AddPatchVertex(point_);
    ++primitiveSize_;
  } catch (const DsfTextError&) {
    throw;
  } catch (const DsfError& e) {
    throw DsfTextError(line_, e.what());
  }
}

DsfFile TextParser::FinishStream() {
  StartStream();
  if (settingsMet_ != streamSettings_.size())
    throw DsfError("the lines lack settings lines that were given first");
  return Close();
}

// Second pass on the calling thread: each line to the handler of its keyword. Returns the number
// of lines in the text.
std::size_t TextParser::ReadLines() {
  Lines lines(text_);
  std::string_view line;
  while (lines.Next(line)) {
    line_ = lines.Number();
    try {
      Line(line);
    } catch (const DsfTextError&) {
      throw;
    } catch (const DsfError& e) {
      throw DsfTextError(line_, e.what());
    }
  }
  return lines.Number();
}

// Second pass over the blocks the workers read, in text order, as ReadLines.
std::size_t TextParser::ReadBlocks(BlockReader& blocks) {
  std::size_t before = 0;  // lines in the blocks before this one
  while (const LineBlock* block = blocks.Next()) {
    try {
      for (const LineRecord& record : block->records) {
        line_ = before + record.number;
        Handle(record, block->values.data() + record.values);
      }
    } catch (const DsfTextError&) {
      throw;
    } catch (const DsfError& e) {
      throw DsfTextError(line_, e.what());
    }
    before += block->lines;
  }
  return before;
}

void TextParser::Fail(std::size_t line, const std::string& what) const {
  throw DsfTextError(line, what);
}

void TextParser::Fail(const std::string& what) const {
  throw DsfTextError(line_, what);
}

// First pass: properties, DIVISIONS and HEIGHTS, wherever they are.
void TextParser::ScanSettings(std::size_t threads) {
  SettingLines lines(text_, threads);
  std::string_view line;
  while (lines.Next(line, line_)) ScanSetting(line);
}

void TextParser::ScanSetting(std::string_view line) {
  std::string_view rest = line;
  const std::string_view keyword = NextWord(rest);
  if (keyword == "PROPERTY") {
    ScanProperty(rest, bounds_);
  } else if (keyword == "DIVISIONS") {
    Words(rest, 1, "DIVISIONS");
    tile_.divisions = static_cast<int>(Int(0, "DIVISIONS", 1, 64));
  } else if (keyword == "HEIGHTS") {
    Words(rest, 2, "HEIGHTS");
    tile_.heightStep = Real(0, "HEIGHTS step");
    tile_.heightOffset = Real(1, "HEIGHTS offset");
    if (!(tile_.heightStep > 0.0)) Fail("HEIGHTS step must be above 0");
  } else {
    Fail("not a settings line");
  }
}

// Keeps a property and notes the tile bounds among them.
void TextParser::ScanProperty(std::string_view rest, std::array<TileBound, 4>& bounds) {
  const std::string_view name = NextWord(rest);
  const std::string_view value = SkipBlanks(rest);
  if (name.empty() || value.empty()) Fail("PROPERTY needs a name and a value");
  dsf_.properties.emplace_back(name, value);
  for (int b = 0; b < 4; ++b) {
    if (name != kBoundNames[b]) continue;
    std::string_view v = value;
    double number = 0.0;
    if (!ParseReal(NextWord(v), number) || !SkipBlanks(v).empty())
      Fail(std::string(kBoundNames[b]) + " \"" + std::string(value) + "\" is not a number");
    // Each bound is rounded to single precision before the tile uses it.
    bounds[b] = {static_cast<double>(static_cast<float>(number)), line_};
  }
}

void TextParser::SetTileBounds(const std::array<TileBound, 4>& bounds) {
  const double limits[4][2] = {{-180, 180}, {-180, 180}, {-90, 90}, {-90, 90}};
  for (int b = 0; b < 4; ++b) {
    if (!bounds[b].value)
      throw DsfError(
          std::string("the text has no PROPERTY ") + kBoundNames[b] +
          " line; the tile bounds sim/west, sim/east, sim/south and sim/north are required");
    const double v = *bounds[b].value;
    // West and south may not sit on the upper limit, east and north not on the lower one.
    const bool low = b == 0 || b == 2;
    const bool ok =
        low ? v >= limits[b][0] && v < limits[b][1] : v > limits[b][0] && v <= limits[b][1];
    if (!ok)
      Fail(bounds[b].line,
           std::string(kBoundNames[b]) + " " + std::string(std::to_string(v)) + " is out of range");
  }
  tile_.west = *bounds[0].value;
  tile_.east = *bounds[1].value;
  tile_.south = *bounds[2].value;
  tile_.north = *bounds[3].value;
  if (!(tile_.west < tile_.east)) Fail(bounds[1].line, "sim/east must be above sim/west");
  if (!(tile_.south < tile_.north)) Fail(bounds[3].line, "sim/north must be above sim/south");
}

void TextParser::UseDefinition(DefKind kind, long long index) {
  auto& used = used_[static_cast<int>(kind)];
  if (index > used.first) used = {index, line_};
}

void TextParser::CheckDefinitions() const {
  static const char* const names[] = {"TERRAIN_DEF", "OBJECT_DEF", "POLYGON_DEF", "NETWORK_DEF"};
  const std::size_t counts[] = {dsf_.terrainDefs.size(), dsf_.objectDefs.size(),
                                dsf_.polygonDefs.size(), dsf_.networkDefs.size()};
  for (int k = 0; k < 4; ++k) {
    const auto& [index, line] = used_[k];
    if (index >= static_cast<long long>(counts[k]))
      Fail(line, "definition " + std::to_string(index) + " does not exist (the text has " +
                     std::to_string(counts[k]) + " " + names[k] + " lines)");
  }
}

void TextParser::NotInside(const char* keyword) const {
  if (inPrimitive_) Fail(std::string(keyword) + " inside a primitive (END_PRIMITIVE missing)");
  if (inPolygon_) Fail(std::string(keyword) + " inside a polygon (END_POLYGON missing)");
  if (inSegment_) Fail(std::string(keyword) + " inside a road segment (END_SEGMENT missing)");
}

void TextParser::EndPrimitive() {
  builder_->EndPrimitive();
  inPrimitive_ = false;
}

void TextParser::EndPatch() {
  if (builder_->EndPatch() == 0) Fail(patchLine_, "empty patch: BEGIN_PATCH without any primitive");
  inPatch_ = false;
}

DsfFile TextToDsfWithOptions(std::string_view text, const SizedFileLoader& loadFile,
                             const TextParseOptions& options) {
  return TextParser(text, loadFile, options).Run();
}

}  // namespace detail

std::vector<SettingLine> SettingLinesOf(std::string_view text) {
  std::vector<SettingLine> lines;
  detail::SettingLines found(text, 1);
  std::string_view line;
  std::size_t number = 0;
  while (found.Next(line, number)) lines.push_back({line, number});
  return lines;
}

TextLineConverter::TextLineConverter(SizedFileLoader loadFile)
    : parser_(std::make_unique<detail::TextParser>(std::string_view(), std::move(loadFile),
                                                   detail::TextParseOptions{})) {}

TextLineConverter::~TextLineConverter() = default;

void TextLineConverter::Setting(std::string_view line, std::size_t number) {
  parser_->StreamSetting(line, number);
}

void TextLineConverter::Line(std::string_view line) {
  parser_->StreamLine(line);
}

void TextLineConverter::Lines(std::string_view text) {
  while (!text.empty()) {
    const std::size_t stop = text.find('\n');
    if (stop == std::string_view::npos) {
      parser_->StreamLine(text);
      return;
    }
    parser_->StreamLine(text.substr(0, stop));
    text.remove_prefix(stop + 1);
  }
}

void TextLineConverter::PatchVertex(const double* values, std::size_t count) {
  parser_->StreamPatchVertex(values, count);
}

DsfFile TextLineConverter::Finish() {
  return parser_->FinishStream();
}

DsfFile TextToDsf(std::string_view text, const FileLoader& loadFile) {
  return TextToDsfWithSizes(
      text, [&loadFile](const std::string& path, std::uint64_t) { return loadFile(path); });
}

DsfFile TextToDsfWithSizes(std::string_view text, const SizedFileLoader& loadFile) {
  return detail::TextToDsfWithOptions(text, loadFile, detail::DefaultParseOptions());
}

}  // namespace veltrana::dsflib
