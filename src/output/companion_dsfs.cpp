#include "output/companion_dsfs.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/errors.h"
#include "base/number_text.h"
#include "dsf/source_text.h"
#include "dsf/tool_commands.h"
#include "job/validation.h"
#include "model/run.h"
#include "output/dsf_conversion.h"
#include "output/package_manifest.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace fs = std::filesystem;
namespace {

const std::string kOverlayNotCopiedMessage =
    "The overlay DSF file could not be copied.  It may be missing.  Copy the appropriate file "
    "manually to include the default X-Plane 9 object overlay (forests, buildings, etc.)";

// Creates root, root\Earth nav data and its ten-degree folder one level at a time, logging the
// message of each that fails. Returns the ten-degree folder.
std::string CreateCompanionFolders(Run& run, const std::string& root,
                                   const std::array<const char*, 3>& messages) {
  const std::string nav = JoinPath({root, "Earth nav data"});
  const std::string folder = JoinPath({nav, run.CurrentTile().TileFolderName});
  const std::string* folders[] = {&root, &nav, &folder};
  for (int k = 0; k < 3; ++k) {
    if (!CreateFolderOneLevel(*folders[k])) run.report.Log(messages[k], true);
  }
  return folder;
}

// The companion package's folder below Custom Scenery and the tile's DSF in it, relative to
// Custom Scenery.
std::string CompanionDsfEntry(const Run& run, std::string_view companion) {
  const DsfTile& tile = run.CurrentTile();
  return std::string(companion) + "/Earth nav data/" + tile.TileFolderName + "/" +
         tile.TileFileName + ".dsf";
}

// Why the tile's DSF of the companion package cannot be written without following a symbolic
// link (a folder on the way, or the DSF itself), or nothing.
std::optional<std::string> CompanionProblem(const Run& run, std::string_view companion) {
  const auto problem = PlacementProblemInside(JoinPath({run.paths.XPlanePath, "Custom Scenery"}),
                                              CompanionDsfEntry(run, companion));
  if (!problem) return std::nullopt;
  return *problem + ", which Veltrana neither writes through nor replaces";
}

// Takes the companion package's lock, waiting while another run holds it: runs of other jobs
// over the same tile take turns, so that each reads what the one before wrote and adds to it.
// False when the lock cannot be had (`problem` says why) or the run is cancelled while it waits.
bool LockCompanion(Run& run, const std::string& root, FileLock& lock, std::string& problem) {
  const std::string path = JoinPath({root, kPackageLockName});
  bool told = false;
  for (;;) {
    std::string detail;
    switch (lock.TryLock(path, detail)) {
      case FileLock::Result::Acquired:
        return true;
      case FileLock::Result::Failed:
        problem = "the package \"" + root + "\" cannot be locked (" + detail + ")";
        return false;
      case FileLock::Result::Held:
        break;
    }
    if (run.cancel) return false;
    if (!told) {
      run.report.Log("Waiting for another run to finish with \"" + root + "\"" +
                         (detail.empty() ? "" : " (process " + detail + ")"),
                     false);
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Copies the file keeping its modification time; a failed copy leaves nothing behind.
bool CopyKeepingTime(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return false;
  try {
    PendingFile pending(to);
    // Into the pending file's own temporary file, which is there already.
    if (!fs::copy_file(from, pending.TemporaryPath(), fs::copy_options::overwrite_existing, ec)) {
      return false;
    }
    const auto modified = fs::last_write_time(from, ec);
    if (!ec) fs::last_write_time(pending.TemporaryPath(), modified, ec);
    if (ec) return false;
    pending.Commit();
  } catch (const IoError&) {
    return false;
  }
  return true;
}

void CopyOverlayDsf(Run& run) {
  const std::string n = run.TileNumberText();
  const DsfTile& tile = run.CurrentTile();
  run.report.Log("Copying overlay DSF " + n, true);
  const std::string root = JoinPath({run.paths.XPlanePath, "Custom Scenery", kOverlayPackage});
  if (const auto problem = CompanionProblem(run, kOverlayPackage)) {
    run.report.Log("  Cannot write the overlay DSF: " + *problem, false);
    run.report.Log(kOverlayNotCopiedMessage, false);
    return;
  }
  const std::string folder = CreateCompanionFolders(
      run, root,
      {"Failed to create overlay directory", "Failed to create overlay Earth nav data directory",
       "Failed to create overlay DSF directory"});
  const std::string target = JoinPath({folder, tile.TileFileName + ".dsf"});
  FileLock lock;
  bool copied = false;
  std::string problem;
  if (FolderExists(folder) && LockCompanion(run, root, lock, problem)) {
    copied = FileExists(target) || CopyKeepingTime(tile.OverlayDsfPath, target);
    lock.Unlock();
  }
  if (!problem.empty()) run.report.Log("  The overlay DSF was not copied: " + problem, false);
  run.report.Log("VLT overlay path = " + root, false);
  if (!copied) run.report.Log(kOverlayNotCopiedMessage, false);
}

void WriteExclusionDsf(Run& run) {
  const std::string n = run.TileNumberText();
  const DsfTile& tile = run.CurrentTile();
  const std::string root = JoinPath({run.paths.XPlanePath, "Custom Scenery", kExcludePackage});
  if (const auto problem = CompanionProblem(run, kExcludePackage)) {
    run.FailTile("its exclusion DSF cannot be written: " + *problem);
    return;
  }
  const std::string folder = CreateCompanionFolders(
      run, root,
      {"Failed to create excludes directory", "Failed to create exclude Earth nav data directory",
       "Failed to create exclude DSF directory"});
  if (!FolderExists(folder)) return;
  // Read, changed and written back by one run at a time, so no run's exclusion is lost.
  FileLock lock;
  std::string lockProblem;
  if (!LockCompanion(run, root, lock, lockProblem)) {
    if (!lockProblem.empty()) run.FailTile("its exclusion DSF was not written: " + lockProblem);
    return;
  }
  const std::string dsf = JoinPath({folder, tile.TileFileName + ".dsf"});
  const std::string newText = dsf + "new.txt";
  const std::string exclusion = ExclusionLine(run);
  if (!FileExists(dsf)) {
    TextFileWriter out(newText);
    for (const std::string& line :
         {std::string("I"), std::string("800"), std::string("DSF2TEXT"), std::string(),
          std::string("PROPERTY sim/planet earth"), std::string("PROPERTY sim/overlay 1"),
          std::string("PROPERTY sim/creation_agent Veltrana"), exclusion,
          "PROPERTY sim/west " + FormatNumber(tile.TileWest, 1, 0),
          "PROPERTY sim/east " + FormatNumber(tile.TileEast, 1, 0),
          "PROPERTY sim/north " + FormatNumber(tile.TileNorth, 1, 0),
          "PROPERTY sim/south " + FormatNumber(tile.TileSouth, 1, 0),
          std::string("# Result code: 0")}) {
      out.WriteLine(line);
    }
    out.Commit();
  } else {
    run.report.Log("Converting exclude DSF " + n, true);
    run.report.Log("VLT exclude path = " + root, false);
    // The existing exclusions are read through the run's temporary folder; if they cannot be
    // read, the DSF is left as it is rather than rewritten with the new line alone.
    {
      const ScratchFolder scratch(run.tools);
      const std::string text = JoinPath({scratch.path(), tile.TileFileName + ".dsf.txt"});
      const int status = RunTool(run.tools, DsfToTextCommand(run.paths.DSFToolPath, dsf, text));
      if (const auto problem = ConvertedTextProblem(status, text)) {
        run.FailTile("its exclusion DSF \"" + dsf + "\" could not be read: " + *problem);
        return;
      }
      run.report.Log("Reading exclude DSF " + n, true);
      run.DsfTextLines = ReadDsfTextFile(text);
    }
    TextFileWriter out(newText);
    for (std::size_t i = 0; i < run.DsfTextLines.size(); ++i) {
      const std::string_view line = run.DsfTextLines.Line(i);
      out.WriteLine(line);
      if (ContainsKeyword(line, "SIM/OVERLAY")) out.WriteLine(exclusion);
    }
    out.Commit();
  }
  run.report.Log("Converting new exclude DSF " + n, true);
  const DsfConversion result = ConvertTextToDsf(run, newText, dsf, false);
  RemoveFile(newText);
  if (!result.Ok()) run.FailTile("its exclusion DSF was not written: " + result.reason);
}

}  // namespace

std::string ExclusionLine(const Run& run) {
  const DsfTile& tile = run.CurrentTile();
  const ImageGrid& g = run.grid;
  const double west = std::max<double>(g.AreaWest, tile.TileWest);
  const double east = std::min<double>(g.AreaEast, tile.TileEast);
  const double south = std::max<double>(g.AreaSouth, tile.TileSouth);
  const double north = std::min<double>(g.AreaNorth, tile.TileNorth);
  return "PROPERTY sim/exclude_bch " + FormatNumber(west, 10, 9) + "/" +
         FormatNumber(south, 10, 9) + "/" + FormatNumber(east, 10, 9) + "/" +
         FormatNumber(north, 10, 9);
}

void WriteOverlayAndExclusionDsfs(Run& run) {
  if (IsVersion9(run.job.Version)) CopyOverlayDsf(run);
  if (run.job.CoverWater) WriteExclusionDsf(run);
}

}  // namespace veltrana
