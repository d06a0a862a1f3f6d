#include "output/new_dsf.h"

#include <cmath>
#include <string>

#include "base/number_text.h"
#include "model/run.h"
#include "output/dsf_conversion.h"
#include "output/new_dsf_copy.h"
#include "output/new_patches.h"
#include "output/scenery_folders.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {

std::string MeshCheckMessage(const std::string& tileNumber, double sourceArea, double newArea) {
  const double difference = newArea - sourceArea;
  const std::string prefix = "Mesh check for DSF " + tileNumber + ": ";
  if (std::fabs(difference) <= 1e-9 * std::fabs(sourceArea)) {
    return prefix + "the new terrain covers the same area as the source (" +
           FormatNumber(sourceArea, 1, 9) + " square degrees)";
  }
  return prefix + "the new terrain covers " + FormatNumber(newArea, 1, 9) +
         " square degrees, the source " + FormatNumber(sourceArea, 1, 9) + "; they differ by " +
         FormatNumber(difference, 1, 12) + " square degrees (a hole or an overlap)";
}

NewDsfTextCopy WriteNewDsfText(Run& run, const std::string& path, std::size_t linesForTwoParts) {
  TextFileWriter out(path);
  NewPatches patches(run, path + ".patches");
  const NewDsfTextCopy copy = CopySourceText(run, out, patches, linesForTwoParts);
  out.Commit();
  return copy;
}

void WriteNewDsf(Run& run) {
  WriteNewDsf(run, kLinesForTwoParts);
}

void WriteNewDsf(Run& run, std::size_t linesForTwoParts) {
  MeshRecords& mesh = run.mesh;
  if (mesh.FinalGoodTris.empty() && mesh.GoodEdgeTris.empty()) return;
  const std::string base = CreateSceneryFolders(run);
  const std::string n = run.TileNumberText();
  run.report.Log("Writing new DSF " + n, true);
  const std::string textPath = base + ".newdsf.txt";
  run.report.ResetProgress(0, 99, 1);
  const NewDsfTextCopy copy = WriteNewDsfText(run, textPath, linesForTwoParts);
  run.DsfTextLines.clear();
  run.report.ResetProgress(0, 99, 1);
  run.report.Log(MeshCheckMessage(n, copy.sourceArea, copy.newArea), false);

  run.report.Log("Converting new DSF " + n, true);
  run.report.Log("New DSF " + n + " = " + base + ".dsf", false);
  const DsfConversion result =
      ConvertTextToDsf(run, textPath, base + ".dsf", IsVersion10OrLater(run.job.Version));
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
    run.PackageFiles.push_back(textPath);
  } else {
    RemoveFile(textPath);
  }
}

}  // namespace veltrana
