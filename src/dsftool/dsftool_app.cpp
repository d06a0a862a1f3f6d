#include "dsftool/dsftool_app.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/seven_zip.h"
#include "dsflib/text_to_dsf.h"
#include "dsftool/output_file.h"

namespace veltrana::dsftool {
namespace {

using dsflib::DsfFile;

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

// A DSF file, unpacked first when it is a 7z archive.
DsfFile ReadDsfFile(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  if (dsflib::LooksLikeSevenZip(bytes)) bytes = dsflib::UnpackFirstFile(bytes);
  try {
    return dsflib::ReadDsf(bytes);
  } catch (const dsflib::DsfError& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

int DsfToText(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  const std::string& textPath = files.back();
  const bool toStdout = textPath == "-";
  std::ostream& progress = toStdout ? err : out;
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
  std::vector<std::unique_ptr<OutputFile>> rasterFiles;
  text.Write(dsflib::DsfTextBanner(ToolName()));
  dsflib::DefinitionShift shift;
  for (std::size_t k = 0; k < dsfs.size(); ++k) {
    const DsfFile& dsf = dsfs[k];
    dsflib::DsfTextOptions options;
    options.fileLabel = files[k];
    options.rasterBase = textPath;
    options.rasterFiles = !toStdout;
    options.shift = shift;
    dsflib::WriteDsfText(
        dsf, options, [&](std::string_view piece) { text.Write(piece); },
        [&](const std::string& name, std::string_view samples) {
          rasterFiles.push_back(std::make_unique<OutputFile>(name));
          rasterFiles.back()->Write(samples);
        });
    shift.terrain += static_cast<std::uint32_t>(dsf.terrainDefs.size());
    shift.object += static_cast<std::uint32_t>(dsf.objectDefs.size());
    shift.polygon += static_cast<std::uint32_t>(dsf.polygonDefs.size());
    shift.network += static_cast<std::uint32_t>(dsf.networkDefs.size());
    progress << "File " << files[k] << " had " << dsf.terrainDefs.size() << " ter, "
             << dsf.objectDefs.size() << " obj, " << dsf.polygonDefs.size() << " pol, "
             << dsf.networkDefs.size() << " net.\n";
  }
  for (auto& raster : rasterFiles) raster->Commit();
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
  const std::string text = ReadWholeFile(textPath);
  std::string bytes;
  try {
    // Raster side files are named relative to the working folder, as the reference does.
    const DsfFile dsf = dsflib::TextToDsf(text, [](const std::string& path) {
      try {
        return ReadWholeFile(path);
      } catch (const std::runtime_error& e) {
        throw dsflib::DsfError(e.what());
      }
    });
    bytes = dsflib::WriteDsf(dsf);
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
