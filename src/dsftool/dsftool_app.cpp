#include "dsftool/dsftool_app.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "dsflib/converter_files.h"
#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/seven_zip.h"
#include "dsflib/text_to_dsf.h"

namespace veltrana::dsftool {
namespace {

using dsflib::DsfFile;
using dsflib::OutputFile;
using dsflib::ReadWholeFile;
using dsflib::SafeSideFileName;

void Usage(const std::string& program, std::ostream& to) {
  to << "Usage: " << program << " --dsf2text [dsffile] [textfile]\n"
     << "Usage: " << program << " --text2dsf [textfile] [dsffile]\n"
     << "Usage: " << program << " --version\n"
     << "(The single-hyphen forms -dsf2text and -text2dsf work too; \"-\" stands for standard "
        "input or output.)\n";
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// Side files are the text's own name, a dot, a safe layer name and ".raw"; anything else is
// refused before a byte is written.
void CheckSideFileName(const std::string& fileName, const std::string& textPath) {
  const std::string head = textPath + ".";
  const std::string tail = ".raw";
  const bool shaped = fileName.size() > head.size() + tail.size() &&
                      fileName.compare(0, head.size(), head) == 0 &&
                      fileName.compare(fileName.size() - tail.size(), tail.size(), tail) == 0;
  if (shaped) {
    const std::string layer =
        fileName.substr(head.size(), fileName.size() - head.size() - tail.size());
    if (SafeSideFileName(layer) == layer) return;
  }
  throw std::runtime_error("refusing to write the raster side file " + fileName +
                           ": it is not named after " + textPath + " and a plain layer name");
}

// A DSF file, unpacked first when it is a 7z archive.
DsfFile ReadDsfFile(const std::string& path) {
  return dsflib::ReadDsfBytes(ReadWholeFile(path), path);
}

int DsfToText(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  const std::string& textPath = files.back();
  const bool toStdout = textPath == "-";
  std::ostream& progress = toStdout ? err : out;
  // A device or FIFO takes the text as a stream, as standard output does: raster side files named
  // after it would land beside a device node, so there are none.
  std::error_code ec;
  const bool toStream = toStdout || (std::filesystem::exists(textPath, ec) &&
                                     !std::filesystem::is_regular_file(textPath, ec));
  std::vector<DsfFile> dsfs;
  for (std::size_t k = 0; k + 1 < files.size(); ++k) {
    if (SameFile(files[k], textPath))
      throw std::runtime_error("the text output " + textPath +
                               " is also an input; it would overwrite it");
    progress << "Converting " << files[k] << " from DSF to text as " << textPath << "\n";
    dsfs.push_back(ReadDsfFile(files[k]));
    // Check every command before the first line goes out.
    try {
      dsflib::GuessDivisionsAndHeights(dsfs.back());
    } catch (const dsflib::DsfError& e) {
      throw std::runtime_error(files[k] + ": " + e.what());
    }
  }
  OutputFile text(textPath);
  dsflib::RasterSideFiles rasterFiles;
  text.Write(dsflib::DsfTextBanner(ToolName()));
  dsflib::DefinitionShift shift;
  for (std::size_t k = 0; k < dsfs.size(); ++k) {
    DsfFile& dsf = dsfs[k];
    // A raster's name comes from the DSF; it must not steer its side file out of the folder.
    for (std::string& name : dsf.rasterNames) name = SafeSideFileName(name);
    dsflib::DsfTextOptions options;
    options.fileLabel = files[k];
    options.rasterBase = textPath;
    options.rasterFiles = !toStream;
    options.shift = shift;
    dsflib::WriteDsfText(
        dsf, options, [&](std::string_view piece) { text.Write(piece); },
        [&](const std::string& name, std::string_view samples) {
          CheckSideFileName(name, textPath);
          rasterFiles.Write(name, samples);
        });
    shift.terrain += static_cast<std::uint32_t>(dsf.terrainDefs.size());
    shift.object += static_cast<std::uint32_t>(dsf.objectDefs.size());
    shift.polygon += static_cast<std::uint32_t>(dsf.polygonDefs.size());
    shift.network += static_cast<std::uint32_t>(dsf.networkDefs.size());
    progress << "File " << files[k] << " had " << dsf.terrainDefs.size() << " ter, "
             << dsf.objectDefs.size() << " obj, " << dsf.polygonDefs.size() << " pol, "
             << dsf.networkDefs.size() << " net.\n";
  }
  rasterFiles.Commit();
  text.Commit();
  progress << "Converted " << (files.size() == 2 ? files[0] : std::string("the DSFs")) << " to "
           << textPath << "\n";
  return 0;
}

int TextToDsf(const std::string& textPath, const std::string& dsfPath, std::ostream& out) {
  if (SameFile(textPath, dsfPath))
    throw std::runtime_error("the DSF output " + dsfPath +
                             " is also the input; it would overwrite it");
  out << "Converting " << textPath << " from text to DSF as " << dsfPath << "\n";
  const dsflib::InputBytes text(textPath);
  std::string bytes;
  try {
    bytes = dsflib::TextToDsfBytes(text.View(), textPath);
  } catch (const dsflib::DsfError& e) {
    throw std::runtime_error(textPath + ": " + e.what());
  }
  OutputFile dsf(dsfPath);
  dsf.Write(bytes);
  dsf.Commit();
  out << "Converted " << textPath << " to " << dsfPath << "\n";
  return 0;
}

}  // namespace

std::string ToolName() {
  return std::string("veltrana-dsftool ") + VELTRANA_VERSION;
}

int RunDsfTool(const std::string& program, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
  if (args.empty() || args[0] == "-h") {
    Usage(program, out);
    return 1;
  }
  const std::string& mode = args[0];
  if (mode == "--help") {
    Usage(program, out);
    return 0;
  }
  if (mode == "--version") {
    out << ToolName() << ", the DSF converter of Veltrana.\n"
        << "Reads and writes X-Plane DSF files in the DSF2TEXT form of DSFTool 2.4.\n";
    return 0;
  }
  const std::vector<std::string> files(args.begin() + 1, args.end());
  try {
    if (mode == "--dsf2text" || mode == "-dsf2text") {
      if (files.size() < 2) {
        err << "ERROR: " << mode << " needs an input DSF and an output text file\n";
        Usage(program, err);
        return 1;
      }
      return DsfToText(files, out, err);
    }
    if (mode == "--text2dsf" || mode == "-text2dsf") {
      if (files.size() != 2) {
        err << "ERROR: " << mode << " needs an input text file and an output DSF\n";
        Usage(program, err);
        return 1;
      }
      return TextToDsf(files[0], files[1], out);
    }
  } catch (const std::exception& e) {
    out.flush();
    err << "ERROR: " << e.what() << "\n";
    return 1;
  }
  err << "ERROR: unknown option " << mode << "\n";
  Usage(program, err);
  return 1;
}

}  // namespace veltrana::dsftool
