#include "output/new_dsf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "base/number_text.h"
#include "base/parallel.h"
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

using CornerList = std::vector<Point2, LargeBlockAllocator<Point2>>;

// Where the two texts can differ: the area and every source triangle the new text leaves out
// (the pieces and the new patches lie within those). A T-junction one text has and the other has
// not lies on an edge of a triangle that meets this box, so only such triangles are searched.
Rect ChangedBox(const Run& run, const TerrainCorners& c) {
  Rect box = run.grid.Area();
  for (std::size_t t = 0; t < c.kept.size() && 3 * t + 2 < c.source.size(); ++t) {
    if (c.kept[t]) continue;
    for (int k = 0; k < 3; ++k) {
      const Point2 p = c.source[3 * t + k];
      box = {std::min(box.west, p.x), std::max(box.east, p.x), std::min(box.south, p.y),
             std::max(box.north, p.y)};
    }
  }
  const double margin = AreaShortcutMargin;
  return {box.west - margin, box.east + margin, box.south - margin, box.north + margin};
}

bool Meets(const Point2* t, const Rect& box) {
  const double x[3] = {t[0].x, t[1].x, t[2].x};
  const double y[3] = {t[0].y, t[1].y, t[2].y};
  return !(std::max({x[0], x[1], x[2]}) < box.west || std::min({x[0], x[1], x[2]}) > box.east ||
           std::max({y[0], y[1], y[2]}) < box.south || std::min({y[0], y[1], y[2]}) > box.north);
}

// The source's triangles that meet `box`; none left out means all of them (then not copied).
CornerList SourceCornersNear(const TerrainCorners& c, const Rect& box, bool& leftOut) {
  leftOut = false;
  for (std::size_t k = 0; k + 2 < c.source.size() && !leftOut; k += 3) {
    leftOut = !Meets(&c.source[k], box);
  }
  CornerList out;
  if (!leftOut) return out;
  for (std::size_t k = 0; k + 2 < c.source.size(); k += 3) {
    if (Meets(&c.source[k], box)) out.insert(out.end(), &c.source[k], &c.source[k] + 3);
  }
  return out;
}

// The new text's triangles that meet `box`: the kept ones, the pieces, the new patches.
CornerList NewTextCorners(const Run& run, const TerrainCorners& c, const Rect& box) {
  CornerList out;
  std::size_t patchCorners = 0;
  for (const VertexList& group : run.mesh.FinalGoodTris) patchCorners += group.size();
  out.reserve(3 * static_cast<std::size_t>(std::count(c.kept.begin(), c.kept.end(), 1)) +
              c.pieces.size() + patchCorners);
  for (std::size_t t = 0; t < c.kept.size() && 3 * t + 2 < c.source.size(); ++t) {
    if (c.kept[t] && Meets(&c.source[3 * t], box)) {
      out.insert(out.end(), &c.source[3 * t], &c.source[3 * t] + 3);
    }
  }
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

TJunctionCheck CheckTJunctions(const Run& run, const TerrainCorners& corners) {
  TJunctionCheck check;
  const Rect box = ChangedBox(run, corners);
  // Both texts near the changes, each on a thread of its own when the run has two.
  bool leftOut = false;
  std::vector<TJunction> before;
  auto searchSource = [&] {
    const CornerList near = SourceCornersNear(corners, box, leftOut);
    before = FindTJunctions(leftOut ? std::span<const Point2>(near)
                                    : std::span<const Point2>(corners.source));
  };
  std::optional<BackgroundTask> source;
  if (run.flags.Workers > 1) source.emplace(searchSource);
  const std::vector<TJunction> after = FindTJunctions(NewTextCorners(run, corners, box));
  if (source) {
    source->Wait();
  } else {
    searchSource();
  }
  std::vector<std::array<double, 6>> keys;
  for (const TJunction& j : before) keys.push_back(KeyOf(j));
  std::sort(keys.begin(), keys.end());
  for (const TJunction& j : after) {
    if (std::binary_search(keys.begin(), keys.end(), KeyOf(j))) continue;
    if (check.added++ == 0) check.firstAdded = j.at;
  }
  if (check.added == 0) return check;
  // The counts of the whole texts: those away from the changes are the same in both.
  check.source = leftOut ? FindTJunctions(corners.source, run.flags.Workers).size() : keys.size();
  check.fresh = check.source - keys.size() + after.size();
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
  const TJunctionCheck tJunctions = CheckTJunctions(run, copy.corners);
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
