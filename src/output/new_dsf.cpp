#include "output/new_dsf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>

#include "base/number_text.h"
#include "mesh/t_junctions.h"
#include "model/run.h"
#include "output/dsf_conversion.h"
#include "output/new_dsf_copy.h"
#include "output/new_patches.h"
#include "output/scenery_folders.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {

namespace {

std::string AreaText(double sourceArea, double newArea) {
  const double difference = newArea - sourceArea;
  if (std::fabs(difference) <= 1e-9 * std::fabs(sourceArea)) {
    return "the new terrain covers the same area as the source (" + FormatNumber(sourceArea, 1, 9) +
           " square degrees)";
  }
  return "the new terrain covers " + FormatNumber(newArea, 1, 9) + " square degrees, the source " +
         FormatNumber(sourceArea, 1, 9) + "; they differ by " + FormatNumber(difference, 1, 12) +
         " square degrees (a hole or an overlap)";
}

std::string TJunctionText(const TJunctionCheck& t) {
  if (t.added == 0) return "no T-junctions added";
  const auto count = [](std::size_t n) { return FormatNumber(static_cast<double>(n), 1, 0); };
  return "T-junctions: " + count(t.source) + " in the source, " + count(t.fresh) +
         " in the new text, " + count(t.added) + " added, the first at " +
         FormatNumber(t.firstAdded.x, 1, 9) + " " + FormatNumber(t.firstAdded.y, 1, 9);
}

// The same T-junction: its vertex and its edge, either way round.
std::array<double, 6> KeyOf(const TJunction& j) {
  const bool ab = std::tie(j.a.x, j.a.y) < std::tie(j.b.x, j.b.y);
  const Point2 lo = ab ? j.a : j.b;
  const Point2 hi = ab ? j.b : j.a;
  return {j.at.x, j.at.y, lo.x, lo.y, hi.x, hi.y};
}

// The new text's triangles in the place of the source's: the kept ones, the pieces, the patches.
std::vector<Point2> NewTextCorners(const Run& run, TerrainCorners& c) {
  std::vector<Point2> out = std::move(c.source);
  std::size_t kept = 0;
  for (std::size_t t = 0; t < c.kept.size() && 3 * t + 2 < out.size(); ++t) {
    if (!c.kept[t]) continue;
    for (int k = 0; k < 3; ++k) out[3 * kept + k] = out[3 * t + k];
    ++kept;
  }
  out.resize(3 * kept);
  out.insert(out.end(), c.pieces.begin(), c.pieces.end());
  if (PatchFlagText(run.job) == "2") return out;  // the new patches are not physical
  for (const VertexList& group : run.mesh.FinalGoodTris) {
    for (std::size_t k = 0; k + 2 < group.size(); k += 3) {
      for (int i = 0; i < 3; ++i)
        out.push_back({group[k + i].Number(kLon), group[k + i].Number(kLat)});
    }
  }
  return out;
}

}  // namespace

TJunctionCheck CheckTJunctions(const Run& run, TerrainCorners&& corners) {
  TJunctionCheck check;
  std::vector<std::array<double, 6>> before;
  for (const TJunction& j : FindTJunctions(corners.source)) before.push_back(KeyOf(j));
  check.source = before.size();
  std::sort(before.begin(), before.end());
  const std::vector<TJunction> after = FindTJunctions(NewTextCorners(run, corners));
  check.fresh = after.size();
  for (const TJunction& j : after) {
    if (std::binary_search(before.begin(), before.end(), KeyOf(j))) continue;
    if (check.added++ == 0) check.firstAdded = j.at;
  }
  return check;
}

std::string MeshCheckMessage(const std::string& tileNumber, double sourceArea, double newArea,
                             const TJunctionCheck& tJunctions) {
  return "Mesh check for DSF " + tileNumber + ": " + AreaText(sourceArea, newArea) + "; " +
         TJunctionText(tJunctions);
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
  NewDsfTextCopy copy = WriteNewDsfText(run, textPath, linesForTwoParts);
  run.DsfTextLines.clear();
  run.report.ResetProgress(0, 99, 1);
  const TJunctionCheck tJunctions = CheckTJunctions(run, std::move(copy.corners));
  run.report.Log(MeshCheckMessage(n, copy.sourceArea, copy.newArea, tJunctions), false);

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
