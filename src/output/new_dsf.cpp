#include "output/new_dsf.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "dsf/tool_commands.h"
#include "dsflib/converter_files.h"
#include "dsflib/dsf_error.h"
#include "dsflib/text_to_dsf.h"
#include "model/run.h"
#include "output/dsf_conversion.h"
#include "output/new_dsf_copy.h"
#include "output/new_dsf_lines.h"
#include "output/new_patches.h"
#include "output/scenery_folders.h"
#include "output/tile_definitions.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {

NewDsfTextCopy WriteNewDsfText(Run& run, const std::string& path, std::size_t linesForTwoParts) {
  return WriteNewDsfText(run, path, linesForTwoParts, FindNewTerrainNearCuts(run).vertices);
}

NewDsfTextCopy WriteNewDsfText(Run& run, const std::string& path, std::size_t linesForTwoParts,
                               const EdgePointIndex& newVertices) {
  TextFileWriter out(path);
  NewPatches patches(run, path + ".patches");
  const NewDsfTextCopy copy = CopySourceText(run, out, patches, linesForTwoParts, newVertices);
  out.Commit();
  return copy;
}

NewDsfBuild BuildNewDsf(Run& run, const std::string& textPath, std::size_t linesForTwoParts,
                        const EdgePointIndex& newVertices) {
  const dsflib::RasterFileLoader rasters(textPath);
  dsflib::TextLineConverter converter(
      [&rasters](const std::string& path, std::uint64_t bytes) { return rasters(path, bytes); });
  for (const std::string& line : NewTextSettingLines(run)) converter.Setting(line);
  NewDsfLines out(converter, run.DsfTextLines);
  NewPatches patches(run);
  NewDsfBuild built;
  built.copy = CopySourceText(run, out, patches, linesForTwoParts, newVertices);
  built.dsf = converter.Finish();
  return built;
}

void WriteNewDsf(Run& run) {
  WriteNewDsf(run, kLinesForTwoParts);
}

namespace {

// Logs the mesh check of the new terrain that `copy` gave. The source text stays until the check
// has run: only a check that finds T-junctions added reads it again, to count those of the whole
// texts.
void LogMeshCheck(Run& run, const NewDsfTextCopy& copy, const NewTerrainNearCuts& nearCuts) {
  run.report.ResetProgress(0, 99, 1);
  const TJunctionCheck tJunctions = CheckTJunctions(
      run, copy.corners, nearCuts, [&] { return WholeTerrainCorners(run, nearCuts.vertices); });
  run.DsfTextLines.clear();
  run.report.Log(MeshCheckMessage(run.TileNumberText(), copy.sourceArea, copy.newArea, tJunctions),
                 false);
}

// Writes the tile's new text to `textPath` and logs the mesh check of it.
void WriteCheckedNewDsfText(Run& run, const std::string& textPath, std::size_t linesForTwoParts) {
  run.report.ResetProgress(0, 99, 1);
  const NewTerrainNearCuts nearCuts = FindNewTerrainNearCuts(run);
  const NewDsfTextCopy copy = WriteNewDsfText(run, textPath, linesForTwoParts, nearCuts.vertices);
  LogMeshCheck(run, copy, nearCuts);
}

// The tile's new DSF built without its text (see BuildNewDsf), with the mesh check logged; or
// nothing, with the source text and the records left as they were, when the lines cannot be
// converted so: the text is then written and converted instead, which says what is wrong with it
// in its own words.
std::optional<dsflib::DsfFile> BuildCheckedNewDsf(Run& run, const std::string& textPath,
                                                  std::size_t linesForTwoParts) {
  run.report.ResetProgress(0, 99, 1);
  const NewTerrainNearCuts nearCuts = FindNewTerrainNearCuts(run);
  std::optional<NewDsfBuild> built;
  try {
    built.emplace(BuildNewDsf(run, textPath, linesForTwoParts, nearCuts.vertices));
  } catch (const dsflib::DsfError&) {
    return std::nullopt;
  }
  LogMeshCheck(run, built->copy, nearCuts);
  return std::move(built->dsf);
}

}  // namespace

void WriteNewDsf(Run& run, std::size_t linesForTwoParts) {
  MeshRecords& mesh = run.mesh;
  if (mesh.FinalGoodTris.empty() && mesh.GoodEdgeTris.empty()) return;
  const std::string base = CreateSceneryFolders(run);
  const std::string n = run.TileNumberText();
  run.report.Log("Writing new DSF " + n, true);
  const std::string warning = DefinitionCountWarning(n, NewPatchDefinitions(run).Count());
  if (!warning.empty()) run.report.Log(warning, false);
  const std::string finalTextPath = base + ".newdsf.txt";
  const std::string textPath = StagedPath(run, finalTextPath);
  const std::string target = StagedPath(run, base + ".dsf");
  const bool pack = IsVersion10OrLater(run.job.Version);
  // The program's own converter builds the DSF from the lines as they are made; the text is
  // written only for debugging, or for an outside converter.
  std::optional<dsflib::DsfFile> built;
  if (IsOwnDsfConverter(run.paths.DSFToolPath) && !run.flags.DebugOutputMode) {
    built = BuildCheckedNewDsf(run, textPath, linesForTwoParts);
  }
  const bool direct = built.has_value();
  if (!direct) WriteCheckedNewDsfText(run, textPath, linesForTwoParts);
  // The tile's triangles are all in the text or the DSF now; they go before the DSF is written,
  // which takes memory of its own.
  mesh.ClearAllButDebugText();
  // A conversion is not stopped half-way: a request seen now ends the run before it starts.
  if (run.cancel) return;

  run.report.Log("Converting new DSF " + n, true);
  run.report.Log("New DSF " + n + " = " + base + ".dsf", false);
  const std::string packing = "Packing new DSF " + n + " with 7-Zip";
  DsfConversion result;
  if (direct) {
    NoteInProcessConversion(run);
    result = PlaceOwnDsf(run, std::move(*built), target, pack, packing);
  } else {
    result = ConvertTextToDsf(run, textPath, target, pack, packing);
  }
  if (result.failed == DsfConversion::Step::Convert) {
    run.report.Log("  An error occurred while converting new DSF " + n, true);
  } else if (result.failed == DsfConversion::Step::Pack) {
    run.report.Log("  An error occurred while 7-zipping new DSF " + n, true);
  }
  if (result.Ok()) {
    run.PackageFiles.push_back(base + ".dsf");
  } else {
    run.FailTile("its new DSF was not written: " + result.reason);
  }
  if (run.flags.DebugOutputMode) {
    run.PackageFiles.push_back(finalTextPath);
  } else if (!direct) {
    RemoveFile(textPath);
  }
}

}  // namespace veltrana
