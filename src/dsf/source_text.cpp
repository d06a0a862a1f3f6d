#include "dsf/source_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/errors.h"
#include "base/geo_math.h"
#include "dsf/tool_commands.h"
#include "dsflib/converter_files.h"
#include "model/run.h"
#include "platform/file_ops.h"
#include "platform/large_blocks.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace fs = std::filesystem;
namespace {

// The first eight bytes of a file, or fewer when it is shorter. Throws IoError when it cannot be
// opened.
std::string ReadMagic(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError("Cannot open the DSF file \"" + path + "\"");
  std::string magic(kDsfMagic.size(), '\0');
  in.read(magic.data(), static_cast<std::streamsize>(magic.size()));
  magic.resize(static_cast<std::size_t>(in.gcount()));
  return magic;
}

bool HasDsfMagic(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  try {
    return ReadMagic(path) == kDsfMagic;
  } catch (const IoError&) {
    return false;
  }
}

// The DSF that 7-Zip unpacked into `folder`: the file of the same name, or else the only DSF.
std::string FindUnpackedDsf(const std::string& folder, const std::string& dsfPath) {
  const std::string sameName = (fs::path(folder) / fs::path(dsfPath).filename()).string();
  if (HasDsfMagic(sameName)) return sameName;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (HasDsfMagic(entry.path().string())) return entry.path().string();
  }
  return {};
}

bool NewerThan(const std::string& path, const std::string& other) {
  std::error_code ec;
  const auto a = fs::last_write_time(path, ec);
  if (ec) return false;
  const auto b = fs::last_write_time(other, ec);
  return !ec && a > b;
}

// A text as it is made, in one large block reserved on a generous estimate (where large blocks
// are lazy, room costs memory only once written), so that it is neither copied as it grows nor
// copied again into the DsfText. Should it run out, it doubles.
class GrowingText {
 public:
  explicit GrowingText(std::size_t estimate) : buffer_(estimate) {}
  void Append(std::string_view piece) {
    if (piece.size() > buffer_.size() - size_) Grow(size_ + piece.size());
    std::memcpy(buffer_.data() + size_, piece.data(), piece.size());
    size_ += piece.size();
  }
  DsfText Take() { return DsfText(std::move(buffer_), size_); }

 private:
  void Grow(std::size_t needed) {
    LargeBuffer bigger(std::max(needed, 2 * buffer_.size()));
    std::memcpy(bigger.data(), buffer_.data(), size_);
    buffer_ = std::move(bigger);
  }
  LargeBuffer buffer_;
  std::size_t size_ = 0;
};

// Room for the text of a DSF file of `fileBytes` bytes: a text is seldom more than 64 times its
// (possibly packed) DSF. Only where room is free until written; elsewhere the text grows as made.
std::size_t TextRoomEstimate(std::size_t fileBytes) {
  constexpr std::size_t kStart = std::size_t{16} << 20;
  if (!LargeBlocksAreLazy()) return kStart;
  return std::min(std::max(kStart, 64 * fileBytes), std::size_t{4} << 30);
}

// The converter's --dsf2text done by this program itself with the converter's own code. The text
// stays in memory as run.DsfTextLines; in debug mode it is also written to `textPath`, where a
// later run may reuse it. The raster side files go beside `textPath`, as the converter writes
// them. A packed tile is unpacked in memory, so the installed file is only read.
void ConvertSourceInProcess(Run& run, const std::string& dsf, const std::string& textPath) {
  NoteInProcessConversion(run);
  std::optional<GrowingText> text;
  try {
    std::string bytes = ReadWholeFile(dsf);
    text.emplace(TextRoomEstimate(bytes.size()));
    dsflib::RasterSideFiles rasters;
    dsflib::ConvertDsfToText(
        dsflib::ReadDsfBytes(std::move(bytes), dsf), dsf, textPath,
        std::string(kOwnConverterName) + " " + std::string(ProgramVersion),
        [&text](std::string_view piece) { text->Append(piece); },
        [&rasters](const std::string& name, std::string_view samples) {
          rasters.Write(name, samples);
        });
    rasters.Commit();
  } catch (const std::exception& e) {
    // The converter's reason begins with the file's path, which the message names already.
    std::string reason = e.what();
    if (reason.starts_with(dsf + ": ")) reason.erase(0, dsf.size() + 2);
    throw TileFailure("its source DSF \"" + dsf + "\" could not be converted to text: " + reason);
  }
  run.DsfTextLines = text->Take();
  if (run.flags.DebugOutputMode) {
    TextFileWriter out(textPath);
    out.WriteRaw(run.DsfTextLines.Whole());
    out.Commit();
  }
}

}  // namespace

bool TextIsComplete(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  const std::streamoff tail = std::min<std::streamoff>(size, 256);
  std::string end(static_cast<std::size_t>(tail), '\0');
  in.seekg(size - tail);
  in.read(end.data(), tail);
  if (in.gcount() != tail) return false;
  while (!end.empty() && (end.back() == '\n' || end.back() == '\r')) end.pop_back();
  const std::size_t lineStart = end.find_last_of('\n');
  const std::string_view last =
      std::string_view(end).substr(lineStart == std::string::npos ? 0 : lineStart + 1);
  // The whole line must be in the tail read, unless the file is that short.
  if (lineStart == std::string::npos && size > tail) return false;
  return last == kClosingLine;
}

std::optional<std::string> ConvertedTextProblem(int status, const std::string& textPath) {
  const std::string exited = "the converter exited with status " + std::to_string(status);
  if (!FileExists(textPath)) return exited + " and wrote no text";
  if (status != 0) return exited;
  if (!TextIsComplete(textPath)) {
    return exited + ", but its text does not end with the line \"" + std::string(kClosingLine) +
           "\"";
  }
  return std::nullopt;
}

void PrepareSourceText(Run& run) {
  const std::string& dsf = run.CurrentTile().DsfPath;
  const std::string n = run.TileNumberText();
  const std::string textName = fs::path(dsf).filename().string() + ".txt";
  run.SourceFolder.clear();
  if (run.flags.DebugOutputMode) {
    run.SourceTextPath = textName;
    if (FileExists(textName) && TextIsComplete(textName) && NewerThan(textName, dsf)) {
      run.report.Log("Reusing the source text " + textName + " of DSF " + n +
                         ": it is complete and newer than " + dsf,
                     false);
      return;
    }
  } else {
    run.SourceFolder = run.tools.NewScratchFolder();
    run.SourceTextPath = JoinPath({run.SourceFolder, textName});
  }
  const std::string& textPath = run.SourceTextPath;

  run.report.Log("Converting original DSF " + n, true);
  const std::string magic = ReadMagic(dsf);
  if (magic.size() < kDsfMagic.size()) {
    throw IoError("Cannot read the DSF file \"" + dsf + "\": it is shorter than 8 bytes");
  }
  // A text left by an earlier debug run that is not to be reused must not pass for this one's.
  RemoveFile(textPath);
  run.DsfTextLines.clear();
  if (IsOwnDsfConverter(run.paths.DSFToolPath)) {
    ConvertSourceInProcess(run, dsf, textPath);
    return;
  }
  std::string input = dsf;
  std::optional<ScratchFolder> scratch;
  if (magic != kDsfMagic) {
    // A packed tile: unpack a copy into the run's temporary folder; 7-Zip knows the archive by
    // its content, so the installed file keeps its name and its bytes.
    if (run.paths.SevenZipPath.empty()) {
      throw ConversionError("The DSF file \"" + dsf +
                            "\" is packed with 7-Zip, and no 7-Zip path is set");
    }
    scratch.emplace(run.tools);
    const int status =
        RunTool(run.tools, ExtractArchiveCommand(run.paths.SevenZipPath, scratch->path(), dsf));
    input = FindUnpackedDsf(scratch->path(), dsf);
    if (input.empty()) {
      throw ConversionError("7-Zip could not unpack the DSF file \"" + dsf + "\" (exit status " +
                            std::to_string(status) + ")");
    }
  }
  const int status = RunTool(run.tools, DsfToTextCommand(run.paths.DSFToolPath, input, textPath));
  scratch.reset();  // the unpacked copy goes as soon as its text is written
  if (const auto problem = ConvertedTextProblem(status, textPath)) {
    throw TileFailure("its source DSF \"" + dsf + "\" could not be converted to text: " + *problem);
  }
}

void ReadSourceText(Run& run) {
  run.report.Log("Reading DSF " + run.TileNumberText(), true);
  // The program's own conversion left the text in memory already.
  if (run.DsfTextLines.empty()) run.DsfTextLines = ReadDsfTextFile(run.SourceTextPath);
  if (!run.flags.DebugOutputMode) std::remove(run.SourceTextPath.c_str());
}

void LeaveSourceFolder(Run& run) {
  if (run.SourceFolder.empty()) return;
  std::error_code ec;
  fs::remove_all(run.SourceFolder, ec);
  run.SourceFolder.clear();
}

}  // namespace veltrana
