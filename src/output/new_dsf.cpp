#include "output/new_dsf.h"

#include <string>

#include "model/run.h"
#include "output/dsf_conversion.h"
#include "output/new_dsf_copy.h"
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

void WriteNewDsf(Run& run) {
  WriteNewDsf(run, kLinesForTwoParts);
}

namespace {

// Writes the tile's new text to `textPath` and logs the mesh check of it. The source text stays
// until the check has run: only a check that finds T-junctions added reads it again, to count
// those of the whole texts.
void WriteCheckedNewDsfText(Run& run, const std::string& textPath, std::size_t linesForTwoParts) {
  run.report.ResetProgress(0, 99, 1);
  const NewTerrainNearCuts nearCuts = FindNewTerrainNearCuts(run);
  NewDsfTextCopy copy = WriteNewDsfText(run, textPath, linesForTwoParts, nearCuts.vertices);
  run.report.ResetProgress(0, 99, 1);
  const TJunctionCheck tJunctions = CheckTJunctions(
      run, copy.corners, nearCuts, [&] { return WholeTerrainCorners(run, nearCuts.vertices); });
  run.DsfTextLines.clear();
  run.report.Log(MeshCheckMessage(run.TileNumberText(), copy.sourceArea, copy.newArea, tJunctions),
                 false);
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
  WriteCheckedNewDsfText(run, textPath, linesForTwoParts);
  // The tile's triangles are all in the text now; they go before it is converted, which takes
  // memory of its own when the program converts it itself.
  mesh.ClearAllButDebugText();
  // A conversion is not stopped half-way: a request seen now ends the run before it starts.
  if (run.cancel) return;

  run.report.Log("Converting new DSF " + n, true);
  run.report.Log("New DSF " + n + " = " + base + ".dsf", false);
  const DsfConversion result = ConvertTextToDsf(run, textPath, StagedPath(run, base + ".dsf"),
                                                IsVersion10OrLater(run.job.Version));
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
  } else {
    RemoveFile(textPath);
  }
}

}  // namespace veltrana
