#include "output/dsf_conversion.h"

#include <exception>
#include <filesystem>

#include "base/errors.h"
#include "dsf/tool_commands.h"
#include "dsflib/converter_files.h"
#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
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
std::optional<std::string> ConvertInProcess(Run& run, const std::string& textPath,
                                            const std::string& dsf, std::string& bytes) {
  NoteInProcessConversion(run);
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

DsfConversion ConvertTextToDsf(Run& run, const std::string& textPath, const std::string& target,
                               bool pack) {
  using Step = DsfConversion::Step;
  const ScratchFolder scratch(run.tools);
  // Given by its full path, the DSF goes into the archive under its file name alone.
  const std::string dsf =
      fs::absolute(JoinPath({scratch.path(), fs::path(target).filename().string()})).string();
  // The DSF when the program's own writer made it: the checks below are for outside converters,
  // and its archive is checked against its bytes.
  std::optional<std::string> own;
  if (IsOwnDsfConverter(run.paths.DSFToolPath)) {
    if (const auto problem = ConvertInProcess(run, textPath, dsf, own.emplace())) {
      return Failed(Step::Convert, "the text could not be converted: " + *problem);
    }
  } else {
    const int status = RunTool(run.tools, TextToDsfCommand(run.paths.DSFToolPath, textPath, dsf));
    if (status != 0) {
      return Failed(Step::Convert, "the converter exited with status " + std::to_string(status));
    }
    if (const auto problem = DsfFileProblem(dsf)) {
      return Failed(Step::Convert,
                    "the converter exited with status 0, but its DSF is not sound: " + *problem);
    }
  }
  std::string result = dsf;
  if (pack) {
    result = dsf + ".7z";
    const int packed =
        RunTool(run.tools, CreateArchiveCommand(run.paths.SevenZipPath, scratch.path(), dsf));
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

}  // namespace veltrana
