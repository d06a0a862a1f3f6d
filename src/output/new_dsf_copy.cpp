#include "output/new_dsf_copy.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/geo_math.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "dsf/primitive_walk.h"
#include "dsflib/text_to_dsf.h"
#include "mesh/geometry.h"
#include "model/run.h"
#include "output/kept_split.h"
#include "output/new_dsf_lines.h"
#include "output/new_patches.h"
#include "platform/large_blocks.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

constexpr Keyword kCreationAgent("SIM/CREATION_AGENT");
constexpr Keyword kBeginSegment("BEGIN_SEGMENT");
constexpr Keyword kEndSegment("END_SEGMENT");
constexpr Keyword kResultCode("# RESULT CODE");

// The property line that names this program as the new text's maker.
std::string CreationAgentLine() {
  return "PROPERTY sim/creation_agent Veltrana v" + std::string(ProgramVersion);
}

// The last line that closes the converter's text, or the line count when there is none.
std::size_t ResultLine(const DsfText& L) {
  for (std::size_t i = L.size(); i-- > 0;) {
    if (kResultCode.In(L.Line(i))) return i;
  }
  return L.size();
}

// A terrain area summed in text order. A part of the text copied on a worker keeps its terms
// instead, so that they can be added after those of the part before it, in the same order as one
// pass would add them.
struct AreaSum {
  double total = 0.0;
  std::vector<double>* terms = nullptr;  // when set, the terms are kept here
  void Add(double a) {
    if (terms != nullptr) {
      terms->push_back(a);
    } else {
      total += a;
    }
  }
};

// Where a part of the new text copied on a worker goes until it can be written after the part
// before it.
class MemoryLines {
 public:
  explicit MemoryLines(std::size_t expectedBytes) {
    try {
      bytes_.reserve(expectedBytes);
    } catch (const std::bad_alloc&) {
      // Only an estimate: the bytes grow as needed without it.
    }
  }
  void WriteLine(std::string_view line) {
    bytes_.insert(bytes_.end(), line.begin(), line.end());
    bytes_.push_back('\r');
    bytes_.push_back('\n');
  }
  void WriteRaw(std::string_view bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  std::string_view Bytes() const { return {bytes_.data(), bytes_.size()}; }

 private:
  std::vector<char, LargeBlockAllocator<char>> bytes_;
};

// Copies lines of the source text to `Out` (the new text's file, or memory), deciding each
// terrain triangle.
template <typename Out>
class NewDsfWriter {
 public:
  NewDsfWriter(Run& run, Out& out, std::size_t resultLine, const EdgePointIndex& newVertices)
      : run_(run),
        L_(run.DsfTextLines),
        out_(out),
        coordinates_(&run.mesh.VertexCoordinates),
        area_(run.grid.Area()),
        resultLine_(resultLine),
        splitter_(run.DsfTextLines, newVertices, run.job.Version),
        splitKept_(!newVertices.empty()) {
    // A triangle takes a line at least: room for the most the text can hold, free until used.
    ReserveGenerously(corners_.source, 3 * L_.size());
    ReserveGenerously(corners_.kept, L_.size());
  }

  // Copies from line `from` as one pass over the whole text would from there, until the first
  // line at or after `to`, and returns that line; tells `at` of each line it moves to. Only a
  // writer given the new patches writes them (at the result line).
  std::size_t Copy(std::size_t from, std::size_t to, LineProgress::Part& at) {
    const std::size_t insertLine = static_cast<std::size_t>(run_.mesh.TerrainDefInsertLine);
    std::size_t i = from;
    while (i < to) {
      std::size_t next = i + 1;
      const std::string_view line = L_.Line(i);
      // The images' definitions go just after the source's last TERRAIN_DEF; the line there is
      // then handled like any other.
      if (!definitionsWritten_ && i >= insertLine) WriteDefinitions();
      if (kCreationAgent.In(line)) {
        out_.WriteLine(CreationAgentLine());
      } else if (kBeginPatchKeyword.In(line)) {
        next = CopyPatch(i);
      } else if (i == resultLine_ && patches_ != nullptr) {
        WriteNewPatches();
        out_.WriteLine(line);
      } else {
        out_.WriteLine(line);
      }
      i = next;
      at.Moved(i);
    }
    return i;
  }

  // After the last line: the definitions and the new patches, when no line took them.
  void Finish() {
    if (!definitionsWritten_) WriteDefinitions();
    if (!newPatchesWritten_ && patches_ != nullptr) WriteNewPatches();
  }

  void GiveNewPatches(NewPatches& patches) { patches_ = &patches; }
  // Keeps the positions of the terrain far from the area too.
  void RecordAllCorners() { allCorners_ = true; }
  // For a part that begins after the definitions' line and after `edge` area-edge triangles,
  // keeping its area terms for the part before it.
  void StartAfter(std::size_t edge, std::vector<double>& sourceTerms,
                  std::vector<double>& newTerms) {
    definitionsWritten_ = true;
    edge_ = edge;
    startEdge_ = edge;
    sourceArea_.terms = &sourceTerms;
    newArea_.terms = &newTerms;
  }
  // Whether this writer, having stopped where the part `next` began, is in the state that part
  // assumed at its start.
  bool Meets(const NewDsfWriter<MemoryLines>& next) const {
    return definitionsWritten_ && !newPatchesWritten_ && edge_ == next.startEdge_;
  }
  // Takes over after the part `next` (already written out): its area terms and its edge count.
  template <typename Other>
  void Continue(const NewDsfWriter<Other>& next) {
    for (double a : *next.sourceArea_.terms) sourceArea_.Add(a);
    for (double a : *next.newArea_.terms) newArea_.Add(a);
    const TerrainCorners& c = next.corners_;
    corners_.source.insert(corners_.source.end(), c.source.begin(), c.source.end());
    corners_.kept.insert(corners_.kept.end(), c.kept.begin(), c.kept.end());
    corners_.pieces.insert(corners_.pieces.end(), c.pieces.begin(), c.pieces.end());
    corners_.whole = corners_.whole && c.whole;
    edge_ = next.edge_;
  }

  double sourceArea() const { return sourceArea_.total; }
  double newArea() const { return newArea_.total; }
  TerrainCorners TakeCorners() { return std::move(corners_); }

 private:
  template <typename>
  friend class NewDsfWriter;

  // The definitions of the images that the new patches use, and of no other.
  void WriteDefinitions() {
    if (patches_ != nullptr) {
      for (std::size_t k : patches_->Definitions().Images()) {
        out_.WriteLine(run_.ImageDefLines.at(k));
      }
    }
    definitionsWritten_ = true;
  }

  // Copies the patch opened at line p and returns the line after its closing line.
  std::size_t CopyPatch(std::size_t p) {
    const std::string_view header = L_.Line(p);
    patchLine_ = p;
    const auto words = FirstWords<5>(header);
    water_ = words[1] == "0" && !run_.job.CoverWater;
    physical_ = words[4] != "2";
    patchOpened_ = false;
    std::size_t e = p + 1;
    while (!IsEndLine(L_, e, kEndPatchKeyword)) ++e;
    std::size_t q = p + 1;
    while (q < e) {
      const std::string_view line = L_.Line(q);
      if (kTrianglesKeyword.In(line)) {
        q = CopyPrimitive(q, 0) + 1;
      } else if (kStripKeyword.In(line)) {
        q = CopyPrimitive(q, 1) + 1;
      } else if (kFanKeyword.In(line)) {
        q = CopyPrimitive(q, 2) + 1;
      } else if (kBeginSegment.In(line)) {
        std::size_t last = q;
        while (!IsEndLine(L_, last, kEndSegment)) ++last;
        for (std::size_t k = q; k <= last && k < L_.size(); ++k) out_.WriteLine(L_.Line(k));
        q = last + 1;
      } else {
        ++q;
      }
    }
    if (patchOpened_ && e < L_.size()) out_.WriteLine(L_.Line(e));
    return e + 1;
  }

  // Copies the primitive whose header is line b; returns its END_PRIMITIVE line.
  std::size_t CopyPrimitive(std::size_t b, int type) {
    primitiveLine_ = b;
    primitiveType_ = type;
    primitiveOpened_ = false;
    const auto kind = static_cast<PrimitiveType>(type);
    std::size_t end =
        WalkPrimitive(L_, b, kind,
                      [this](std::size_t p, std::size_t q, std::size_t r, std::size_t anchor,
                             std::size_t first) { Triangle(p, q, r, anchor, first); });
    // A strip's walk stops at its last step; its END_PRIMITIVE line is one or two lines on.
    if (kind == PrimitiveType::Strip) end = IsEndPrimitiveLine(L_, end + 2) ? end + 2 : end + 1;
    if (primitiveOpened_) out_.WriteLine(end < L_.size() ? L_.Line(end) : "END_PRIMITIVE");
    return end;
  }

  void Open() {
    if (!patchOpened_) {
      out_.WriteLine(L_.Line(patchLine_));
      patchOpened_ = true;
    }
    if (!primitiveOpened_) {
      out_.WriteLine(primitiveType_ == 0 ? L_.Line(primitiveLine_) : "BEGIN_PRIMITIVE 0");
      primitiveOpened_ = true;
    }
  }

  // Decides one source triangle: keep it, drop it, or replace it by its outside pieces.
  void Triangle(std::size_t a, std::size_t b, std::size_t c, std::size_t anchor,
                std::size_t first) {
    if (std::max({a, b, c}) >= L_.size()) return;  // needs a line beyond the text
    const std::size_t lines[3] = {a, b, c};
    double x[3];
    double y[3];
    for (int k = 0; k < 3; ++k) {
      coordinates_.Get(L_, static_cast<std::uint32_t>(lines[k]), x[k], y[k]);
    }
    const double area = std::fabs(TwiceSignedArea({x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]})) / 2;
    // Terrain far outside the area is kept as it is and meets nothing new: the mesh check needs
    // its positions only to count the whole texts' T-junctions.
    const bool far = TriangleFarOutsideArea(x, y, area_);
    recorded_ = physical_ && (!far || allCorners_);
    if (physical_) sourceArea_.Add(area);
    if (recorded_) {
      corners_.source.insert(corners_.source.end(), {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}});
      corners_.kept.push_back(0);
    } else if (physical_) {
      corners_.whole = false;
    }

    if (run_.job.UseOverlays) return Keep(lines, area);
    const SourceTriangle place = far ? SourceTriangle::Outside : PlaceSourceTriangle(x, y, area_);
    // A triangle kept beside the new terrain (water left uncovered, terrain touching the area)
    // takes on its edges the new vertices that lie inside them.
    auto keep = [&] {
      if (physical_ && splitKept_ && !far && KeepSplit(lines, x, y)) return;
      Keep(lines, area);
    };
    if (place != SourceTriangle::CrossesEdge) {
      if (place == SourceTriangle::Outside || water_) keep();
      return;
    }
    const MeshRecords& mesh = run_.mesh;
    if (edge_ < mesh.BadEdgePointIndex.size() && edge_ < mesh.GoodEdgeTris.size() &&
        mesh.BadEdgePointIndex[edge_] == anchor) {
      Replace(mesh.GoodEdgeTris[edge_], first);
      ++edge_;
    } else if (water_) {
      keep();
    }
  }

  void Keep(const std::size_t (&lines)[3], double area) {
    Open();
    for (std::size_t line : lines) out_.WriteLine(L_.Line(line));
    if (physical_) newArea_.Add(area);
    if (recorded_) corners_.kept.back() = 1;
  }

  // Writes the triangle split at the new vertices inside its edges; false when there are none.
  bool KeepSplit(const std::size_t (&lines)[3], const double (&x)[3], const double (&y)[3]) {
    splitLines_.clear();
    splitCorners_.clear();
    if (!splitter_.Split(lines, x, y, splitLines_, splitCorners_)) return false;
    Open();
    for (const std::string& line : splitLines_) out_.WriteLine(line);
    for (std::size_t k = 0; k + 2 < splitCorners_.size(); k += 3) {
      const Point2* c = &splitCorners_[k];
      newArea_.Add(std::fabs(TwiceSignedArea(c[0], c[1], c[2])) / 2);
    }
    corners_.pieces.insert(corners_.pieces.end(), splitCorners_.begin(), splitCorners_.end());
    return true;
  }

  void Replace(const VertexList& pieces, std::size_t first) {
    Open();
    const std::string_view firstLine = L_.Line(first);
    const int w = WordCount(firstLine);
    std::string texture;
    if (w == 8) {
      texture = " " + std::string(Word(firstLine, 7)) + " " + std::string(Word(firstLine, 8));
    } else if (w == 7) {
      texture = " " + std::string(Word(firstLine, 7));
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const VertexRecord& v = pieces[k];
      line_.assign("PATCH_VERTEX  ");
      AppendFields(line_, v, kLon, kNormalZ, L_);
      line_ += texture;
      out_.WriteLine(line_);
      if (physical_ && k % 3 == 2) newArea_.Add(PieceArea(pieces, k - 2));
      if (physical_) corners_.pieces.push_back({v.Number(kLon), v.Number(kLat)});
    }
  }

  void WriteNewPatches() {
    newPatchesWritten_ = true;
    auto addAreas = [this](const std::vector<double>& areas) {
      for (double a : areas) newArea_.Add(a);
    };
    if constexpr (std::is_same_v<Out, NewDsfLines>) {
      patches_->FeedTo(out_, addAreas);
    } else {
      patches_->WriteTo([this](std::string_view bytes) { out_.WriteRaw(bytes); }, addAreas);
    }
  }

  Run& run_;
  const DsfText& L_;
  Out& out_;
  NewPatches* patches_ = nullptr;
  std::string line_;  // the vertex line being built, reused
  CoordinateCache coordinates_;
  Rect area_;
  std::size_t resultLine_ = 0;
  std::size_t edge_ = 0;       // the area-edge triangles met so far
  std::size_t startEdge_ = 0;  // those met before the first line copied
  bool definitionsWritten_ = false;
  bool newPatchesWritten_ = false;
  std::size_t patchLine_ = 0;
  bool water_ = false;
  bool physical_ = true;
  bool patchOpened_ = false;
  std::size_t primitiveLine_ = 0;
  int primitiveType_ = 0;
  bool primitiveOpened_ = false;
  AreaSum sourceArea_;
  AreaSum newArea_;
  TerrainCorners corners_;
  KeptTriangleSplitter splitter_;
  bool splitKept_ = false;
  bool allCorners_ = false;
  bool recorded_ = false;                // whether the triangle being decided is in corners_
  std::vector<std::string> splitLines_;  // the pieces of a split kept triangle, reused
  std::vector<Point2> splitCorners_;
};

// Where the text goes when only the triangles' positions are wanted.
struct NoLines {
  void WriteLine(std::string_view) {}
  void WriteRaw(std::string_view) {}
};

// The part of the text that a worker copies into memory, with the writer that copies it.
struct WorkerPart {
  WorkerPart(Run& run, std::size_t cut, std::size_t resultLine, const EdgePointIndex& newVertices)
      : memory(ExpectedBytes(run.DsfTextLines, cut, resultLine)),
        writer(run, memory, resultLine, newVertices) {
    const auto& edges = run.mesh.BadEdgePointIndex;
    const auto edge =
        static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), cut) - edges.begin());
    writer.StartAfter(edge, sourceTerms, newTerms);
  }
  // Room for the part's lines with CR LF ends, and some for strips written out as triangles.
  static std::size_t ExpectedBytes(const DsfText& L, std::size_t cut, std::size_t resultLine) {
    const auto bytes = static_cast<std::size_t>(L.Line(resultLine - 1).data() - L.Line(cut).data());
    return bytes * 5 / 4 + 2 * (resultLine - cut);
  }
  std::vector<double> sourceTerms;
  std::vector<double> newTerms;
  MemoryLines memory;
  NewDsfWriter<MemoryLines> writer;
};

template <typename Out>
NewDsfTextCopy CopyTo(Run& run, Out& out, NewPatches& patches, std::size_t linesForTwoParts,
                      const EdgePointIndex& newVertices) {
  const DsfText& L = run.DsfTextLines;
  const std::size_t resultLine = ResultLine(L);
  NewDsfWriter<Out> first(run, out, resultLine, newVertices);
  first.GiveNewPatches(patches);
  // The span from the definitions to the result line is cut at a patch header near its middle;
  // the part before the cut begins with the text.
  const std::size_t after = static_cast<std::size_t>(run.mesh.TerrainDefInsertLine) + 1;
  const bool two =
      resultLine > after && resultLine - after >= linesForTwoParts && run.flags.Workers > 1;
  std::vector<std::size_t> starts = PartStarts(after, resultLine, two ? 2 : 1, [&](std::size_t i) {
    return kBeginPatchKeyword.In(L.Line(i));
  });
  starts.front() = 0;
  std::optional<WorkerPart> second;
  if (starts.size() > 1) second.emplace(run, starts[1], resultLine, newVertices);
  // The worker's part counts only when the copy before it stopped at its first line in the
  // state it assumed; otherwise this thread goes on from where it stopped.
  LineProgress progress(run.report, L.size());
  const int counted = WalkInParts(
      starts, resultLine, L.size(), progress,
      [&](std::size_t k, std::size_t from, std::size_t to, LineProgress::Part& at) {
        return k == 0 ? first.Copy(from, to, at) : second->writer.Copy(from, to, at);
      },
      [&](std::size_t) { return first.Meets(second->writer); },
      [&](std::size_t) {
        out.WriteRaw(second->memory.Bytes());
        first.Continue(second->writer);
        second.reset();  // its bytes are gone before the new patches come in
      });
  first.Finish();
  return {first.sourceArea(), first.newArea(), counted > 1, first.TakeCorners()};
}

}  // namespace

NewDsfTextCopy CopySourceText(Run& run, TextFileWriter& out, NewPatches& patches,
                              std::size_t linesForTwoParts, const EdgePointIndex& newVertices) {
  return CopyTo(run, out, patches, linesForTwoParts, newVertices);
}

NewDsfTextCopy CopySourceText(Run& run, NewDsfLines& out, NewPatches& patches,
                              std::size_t linesForTwoParts, const EdgePointIndex& newVertices) {
  return CopyTo(run, out, patches, linesForTwoParts, newVertices);
}

std::vector<std::string> NewTextSettingLines(const Run& run) {
  std::vector<std::string> lines;
  for (const dsflib::SettingLine& line : dsflib::SettingLinesOf(run.DsfTextLines.Whole())) {
    lines.emplace_back(kCreationAgent.In(line.text) ? CreationAgentLine() : line.text);
  }
  return lines;
}

TerrainCorners WholeTerrainCorners(Run& run, const EdgePointIndex& newVertices) {
  const DsfText& L = run.DsfTextLines;
  NoLines none;
  NewDsfWriter<NoLines> writer(run, none, ResultLine(L), newVertices);
  writer.RecordAllCorners();
  LineProgress progress(run.report, L.size());
  LineProgress::Part quiet = progress.Kept(0);
  writer.Copy(0, L.size(), quiet);
  return writer.TakeCorners();
}

SourceTriangle PlaceSourceTriangle(const double x[3], const double y[3], const Rect& area) {
  // Far outside, the capture passed the triangle over by the same test; well inside, it was
  // captured whole.
  if (TriangleFarOutsideArea(x, y, area)) return SourceTriangle::Outside;
  if (TriangleWellInsideArea(x, y, area)) return SourceTriangle::Inside;
  if (TriangleCrossesArea({x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, area)) {
    return SourceTriangle::CrossesEdge;
  }
  // A triangle that lies in the closed area touching its edge (all vertices on the boundary) went
  // to the images as well as one with a vertex strictly inside.
  int code[3];
  for (int k = 0; k < 3; ++k) code[k] = PointRegionCode(x[k], y[k], area);
  const bool anyInside = code[0] == kInsideCode || code[1] == kInsideCode || code[2] == kInsideCode;
  return anyInside || TriangleRegionClass(code[0], code[1], code[2]) > 0 ? SourceTriangle::Inside
                                                                         : SourceTriangle::Outside;
}

}  // namespace veltrana
