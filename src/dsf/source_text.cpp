#include "dsf/source_text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "planning/errors.h"
#include "planning/run.h"
#include "platform/file_ops.h"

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

}  // namespace

void PrepareSourceText(Run& run) {
  const std::string& dsf = run.CurrentTile().DsfPath;
  const std::string textPath = dsf + ".txt";
  if (FileExists(textPath)) return;

  run.report.Log("Converting original DSF " + run.TileNumberText(), true);
  const std::string magic = ReadMagic(dsf);
  if (magic.size() < kDsfMagic.size()) {
    throw IoError("Cannot read the DSF file \"" + dsf + "\": it is shorter than 8 bytes");
  }
  std::string input = dsf;
  std::string scratch;
  if (magic != kDsfMagic) {
    // A packed tile: unpack a copy into the run's temporary folder; 7-Zip knows the archive by
    // its content, so the installed file keeps its name and its bytes.
    if (run.paths.SevenZipPath.empty()) {
      throw ConversionError("The DSF file \"" + dsf +
                            "\" is packed with 7-Zip, and no 7-Zip path is set");
    }
    scratch = run.tools.NewScratchFolder();
    const int status = run.tools.Run(ExtractArchiveCommand(run.paths.SevenZipPath, scratch, dsf));
    input = FindUnpackedDsf(scratch, dsf);
    if (input.empty()) {
      std::error_code ec;
      fs::remove_all(scratch, ec);
      throw ConversionError("7-Zip could not unpack the DSF file \"" + dsf + "\" (exit status " +
                            std::to_string(status) + ")");
    }
  }
  run.tools.Run(DsfToTextCommand(run.paths.DSFToolPath, input, textPath));
  if (!scratch.empty()) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
}

void ReadSourceText(Run& run) {
  const std::string textPath = run.CurrentTile().DsfPath + ".txt";
  run.report.Log("Reading DSF " + run.TileNumberText(), true);
  run.DsfTextLines = ReadDsfTextFile(textPath);
  if (!run.flags.DebugOutputMode) std::remove(textPath.c_str());
}

}  // namespace veltrana
