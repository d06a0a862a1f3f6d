#include "output/dsf_conversion.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "base/errors.h"
#include "base/parallel.h"
#include "dsf/tool_commands.h"
#include "dsflib/converter_files.h"
#include "dsflib/dsf_error.h"
#include "dsflib/dsf_model.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/seven_zip.h"
#include "model/run.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace fs = std::filesystem;
namespace {

DsfConversion Failed(DsfConversion::Step step, std::string reason) {
  return {step, std::move(reason)};
}

// The converter's --text2dsf done by this program itself with the converter's own code, written
// to `dsf`; logged once per run. Sets `bytes` to the DSF written and returns what went wrong, or
// nothing.
std::optional<std::string> ConvertInProcess(const std::string& textPath, const std::string& dsf,
                                            std::string& bytes) {
  try {
    bytes = dsflib::TextFileToDsfBytes(textPath);
    PendingFile out(dsf);
    out.Write(bytes);
    out.Commit();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// What is wrong with the archive at `path` that 7-Zip made of the DSF `packed`, or nothing when it
// unpacks to exactly those bytes.
std::optional<std::string> ArchiveProblem(const std::string& path, const std::string& packed) {
  if (!IsRegularFile(path)) return std::string("there is no file");
  try {
    const std::string archive = ReadWholeFile(path);
    if (!dsflib::LooksLikeSevenZip(archive)) return std::string("it is not a 7z archive");
    if (dsflib::UnpackFirstFile(archive, path) != packed) {
      return std::string("it does not unpack to the DSF that was packed");
    }
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> DsfFileProblem(const std::string& path) {
  if (!IsRegularFile(path)) return std::string("there is no file");
  try {
    std::string bytes = ReadWholeFile(path);
    if (dsflib::LooksLikeSevenZip(bytes)) bytes = dsflib::UnpackFirstFile(bytes, path);
    if (bytes.compare(0, 8, "XPLNEDSF") != 0) return std::string("it does not start with XPLNEDSF");
    if (!dsflib::DsfChecksumMatches(bytes)) return std::string("its MD5 footer does not match");
    dsflib::ReadDsf(bytes);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

namespace {

// Bytes that a long step gets through in one step of the progress bar (a tenth of a second), about.
constexpr double kTextBytesPerStep = 6e6;    // a text converted to a DSF
constexpr double kPackedBytesPerStep = 4e5;  // a DSF packed by 7-Zip

int ExpectedSteps(const std::string& path, double bytesPerStep) {
  std::error_code ec;
  const auto bytes = fs::file_size(path, ec);
  return ec ? 1 : static_cast<int>(static_cast<double>(bytes) / bytesPerStep) + 1;
}

// Packs the DSF `dsf` (in `scratch`) when asked and places the result as `target`. `own` holds
// the DSF's bytes when the program made it itself: its archive is checked against them.
DsfConversion PackAndPlace(Run& run, const ScratchFolder& scratch, const std::string& dsf,
                           const std::optional<std::string>& own, const std::string& target,
                           bool pack, const std::string& packing) {
  using Step = DsfConversion::Step;
  std::string result = dsf;
  if (pack) {
    result = dsf + ".7z";
    if (!packing.empty()) run.report.Log(packing, true);
    int packed = 0;
    RunWithProgress(run.report, ExpectedSteps(dsf, kPackedBytesPerStep), [&] {
      packed =
          RunTool(run.tools, CreateArchiveCommand(run.paths.SevenZipPath, scratch.path(), dsf));
    });
    if (packed != 0) {
      return Failed(Step::Pack, "7-Zip exited with status " + std::to_string(packed));
    }
    if (const auto problem = own ? ArchiveProblem(result, *own) : DsfFileProblem(result)) {
      return Failed(Step::Pack,
                    "7-Zip exited with status 0, but its archive is not sound: " + *problem);
    }
  }
  try {
    PlaceFile(result, target);
  } catch (const IoError& e) {
    return Failed(Step::Place, e.what());
  }
  return {};
}

// Given by its full path, the DSF goes into the archive under its file name alone.
std::string ScratchDsf(const ScratchFolder& scratch, const std::string& target) {
  return fs::absolute(JoinPath({scratch.path(), fs::path(target).filename().string()})).string();
}

}  // namespace

DsfConversion ConvertTextToDsf(Run& run, const std::string& textPath, const std::string& target,
                               bool pack, const std::string& packing) {
  using Step = DsfConversion::Step;
  const ScratchFolder scratch(run.tools);
  const std::string dsf = ScratchDsf(scratch, target);
  // The DSF when the program's own writer made it: the checks below are for outside converters,
  // and its archive is checked against its bytes.
  std::optional<std::string> own;
  const int steps = ExpectedSteps(textPath, kTextBytesPerStep);
  if (IsOwnDsfConverter(run.paths.DSFToolPath)) {
    NoteInProcessConversion(run);
    std::optional<std::string> problem;
    RunWithProgress(run.report, steps,
                    [&] { problem = ConvertInProcess(textPath, dsf, own.emplace()); });
    if (problem) return Failed(Step::Convert, "the text could not be converted: " + *problem);
  } else {
    int status = 0;
    RunWithProgress(run.report, steps, [&] {
      status = RunTool(run.tools, TextToDsfCommand(run.paths.DSFToolPath, textPath, dsf));
    });
    if (status != 0) {
      return Failed(Step::Convert, "the converter exited with status " + std::to_string(status));
    }
    if (const auto problem = DsfFileProblem(dsf)) {
      return Failed(Step::Convert,
                    "the converter exited with status 0, but its DSF is not sound: " + *problem);
    }
  }
  return PackAndPlace(run, scratch, dsf, own, target, pack, packing);
}

DsfConversion PlaceOwnDsf(Run& run, dsflib::DsfFile model, const std::string& target, bool pack,
                          const std::string& packing) {
  const ScratchFolder scratch(run.tools);
  const std::string dsf = ScratchDsf(scratch, target);
  std::optional<std::string> own;
  std::optional<std::string> problem;
  // About a tenth of what converting the text takes; the model gives no size before it is written.
  RunWithProgress(run.report, 10, [&] {
    try {
      own = dsflib::WriteDsf(model);
      model = {};  // only its bytes are needed from here on
      AppendToFile(dsf, *own);
    } catch (const std::exception& e) {
      problem = e.what();
    }
  });
  if (problem) {
    return Failed(DsfConversion::Step::Convert, "the text could not be converted: " + *problem);
  }
  return PackAndPlace(run, scratch, dsf, own, target, pack, packing);
}

}  // namespace veltrana
