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

// The 7z level of packed DSFs made in-process: close to 7-Zip's own default size, at a fraction
// of its time.
constexpr int kPackLevel = 3;

// The converter's --text2dsf and 7-Zip's packing done by this program itself. The archive holds
// just the DSF's file name, as X-Plane's own packed tiles do; it is unpacked again and compared
// before it is placed.
DsfConversion ConvertInProcess(Run& run, const std::string& textPath, const std::string& target,
                               bool pack) {
  using Step = DsfConversion::Step;
  if (!run.InProcessConversionLogged) {
    run.report.Log("The DSF converter is veltrana-dsftool: its conversions run inside this program",
                   false);
    run.InProcessConversionLogged = true;
  }
  std::string bytes;
  try {
    bytes = dsflib::TextFileToDsfBytes(textPath);
  } catch (const std::exception& e) {
    return Failed(Step::Convert, std::string("the text could not be converted: ") + e.what());
  }
  const std::string name = fs::path(target).filename().string();
  if (pack) {
    try {
      std::string archive = dsflib::PackSevenZip(bytes, name, kPackLevel);
      if (dsflib::UnpackFirstFile(archive, name + ".7z") != bytes) {
        return Failed(Step::Pack, "the archive does not unpack to the DSF");
      }
      bytes = std::move(archive);
    } catch (const std::exception& e) {
      return Failed(Step::Pack, e.what());
    }
  }
  try {
    PendingFile placed(target);
    RemoveFile(placed.TemporaryPath());
    AppendToFile(placed.TemporaryPath(), bytes);
    placed.Commit();
  } catch (const IoError& e) {
    return Failed(Step::Place, e.what());
  }
  return {};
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
  if (IsOwnDsfConverter(run.paths.DSFToolPath)) return ConvertInProcess(run, textPath, target, pack);
  const ScratchFolder scratch(run.tools);
  const std::string dsf = JoinPath({scratch.path(), fs::path(target).filename().string()});
  const int status = RunTool(run.tools, TextToDsfCommand(run.paths.DSFToolPath, textPath, dsf));
  if (status != 0) {
    return Failed(Step::Convert, "the converter exited with status " + std::to_string(status));
  }
  if (const auto problem = DsfFileProblem(dsf)) {
    return Failed(Step::Convert,
                  "the converter exited with status 0, but its DSF is not sound: " + *problem);
  }
  std::string result = dsf;
  if (pack) {
    result = dsf + ".7z";
    const int packed =
        RunTool(run.tools, CreateArchiveCommand(run.paths.SevenZipPath, scratch.path(), dsf));
    if (packed != 0) {
      return Failed(Step::Pack, "7-Zip exited with status " + std::to_string(packed));
    }
    if (const auto problem = DsfFileProblem(result)) {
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
