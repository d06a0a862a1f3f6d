#include "output/new_dsf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/geo_math.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "dsf/primitive_walk.h"
#include "mesh/geometry.h"
#include "model/run.h"
#include "output/dsf_conversion.h"
#include "output/scenery_folders.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

constexpr Keyword kCreationAgent("SIM/CREATION_AGENT");
constexpr Keyword kBeginSegment("BEGIN_SEGMENT");
constexpr Keyword kEndSegment("END_SEGMENT");
constexpr Keyword kResultCode("# RESULT CODE");

// The last line that closes the converter's text, or the line count when there is none.
std::size_t ResultLine(const DsfText& L) {
  for (std::size_t i = L.size(); i-- > 0;) {
    if (kResultCode.In(L.Line(i))) return i;
  }
  return L.size();
}

double PieceArea(const VertexList& v, std::size_t k) {
  return std::fabs(TwiceSignedArea({v[k].Number(kLon), v[k].Number(kLat)},
                                   {v[k + 1].Number(kLon), v[k + 1].Number(kLat)},
                                   {v[k + 2].Number(kLon), v[k + 2].Number(kLat)})) /
         2;
}

// The new patches of images `first` to `last` - 1 (index row × LonImages + column), one per
// image with triangles, in image order, with the area of each of their triangles (in the same
// order) when the patches are physical.
void FormatNewPatches(const Run& run, std::size_t first, std::size_t last, TextFileWriter& out,
                      std::vector<double>& areas) {
  const MeshRecords& mesh = run.mesh;
  const bool physical = PatchFlagText(run.job) != "2";
  std::string line;
  for (std::size_t k = first; k < last; ++k) {
    const auto& rows = mesh.FinalGoodTris[k];
    if (rows.empty()) continue;
    out.WriteLine("BEGIN_PATCH " +
                  FormatNumber(static_cast<double>(k) + mesh.TerrainDefCount - 1, 1, 0) + " " +
                  run.job.NearLOD + " " + run.job.FarLOD + " " +
                  std::string(PatchFlagText(run.job)) + " 7");
    for (std::size_t start = 0; start < rows.size(); start += VerticesPerPrimitive) {
      out.WriteLine("BEGIN_PRIMITIVE 0");
      const std::size_t stop = std::min(rows.size(), start + VerticesPerPrimitive);
      for (std::size_t row = start; row < stop; ++row) {
        line.assign("PATCH_VERTEX ");
        AppendFields(line, rows[row], kLon, kT, run.DsfTextLines);
        out.WriteLine(line);
      }
      out.WriteLine("END_PRIMITIVE");
    }
    out.WriteLine("END_PATCH");
    if (physical) {
      for (std::size_t t = 0; t + 2 < rows.size(); t += 3) areas.push_back(PieceArea(rows, t));
    }
  }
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

// The new patches formatted on worker threads, each into a side file for a run of images, while
// the source text is copied; they are then copied into the new text where they belong. The side
// files are removed in every case.
class NewPatchesOnWorkers {
 public:
  NewPatchesOnWorkers(const Run& run, const std::string& path) {
    const MeshRecords& mesh = run.mesh;
    const std::size_t grid =
        static_cast<std::size_t>(run.grid.LonImages) * static_cast<std::size_t>(run.grid.LatImages);
    const std::size_t images = std::min(mesh.FinalGoodTris.size(), grid);
    if (images == 0) return;
    // Runs of images with about equal numbers of vertices.
    std::size_t total = 0;
    for (std::size_t k = 0; k < images; ++k) total += mesh.FinalGoodTris[k].size();
    const std::size_t workers = static_cast<std::size_t>(WorkerCount());
    parts_.resize(workers);
    std::size_t k = 0;
    std::size_t done = 0;
    for (std::size_t w = 0; w < workers; ++w) {
      Part& part = parts_[w];
      part.path = path + "." + std::to_string(w + 1);
      part.first = k;
      const std::size_t share = total * (w + 1) / workers;
      while (k < images && (w + 1 == workers || done < share)) {
        done += mesh.FinalGoodTris[k].size();
        ++k;
      }
      part.last = k;
    }
    for (Part& part : parts_) {
      auto format = [&part, &run] {
        try {
          TextFileWriter out(part.path);
          FormatNewPatches(run, part.first, part.last, out, part.areas);
          out.Commit();
        } catch (...) {
          part.error = std::current_exception();
        }
      };
      try {
        part.worker = std::thread(format);
      } catch (...) {
        format();  // no thread to be had: format this run here
      }
    }
  }
  ~NewPatchesOnWorkers() {
    for (Part& part : parts_) {
      if (part.worker.joinable()) part.worker.join();
      std::error_code ec;
      std::filesystem::remove(part.path, ec);
    }
  }
  NewPatchesOnWorkers(const NewPatchesOnWorkers&) = delete;
  NewPatchesOnWorkers& operator=(const NewPatchesOnWorkers&) = delete;

  // Waits for the workers, writes the patches to `out` and adds their triangles' areas to
  // `area` one by one, as if they had been written here.
  template <typename Out>
  void WriteTo(Out& out, AreaSum& area) {
    std::vector<char> buffer(std::size_t{1} << 20);
    // Each run is copied in as soon as its worker is done, while the later ones still work.
    for (Part& part : parts_) {
      if (part.worker.joinable()) part.worker.join();
      if (part.error) std::rethrow_exception(part.error);
      std::FILE* in = std::fopen(part.path.c_str(), "rb");
      if (in == nullptr) throw IoError("Cannot open \"" + part.path + "\" for reading");
      std::size_t got = 0;
      while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        out.WriteRaw(std::string_view(buffer.data(), got));
      }
      const bool failed = std::ferror(in) != 0;
      std::fclose(in);
      if (failed) throw IoError("Cannot read \"" + part.path + "\"");
      for (double a : part.areas) area.Add(a);
      std::error_code ec;
      std::filesystem::remove(part.path, ec);
    }
  }

 private:
  struct Part {
    std::string path;
    std::size_t first = 0;
    std::size_t last = 0;
    std::vector<double> areas;
    std::exception_ptr error;
    std::thread worker;
  };
  std::vector<Part> parts_;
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
  NewDsfWriter(Run& run, Out& out, std::size_t resultLine)
      : run_(run),
        L_(run.DsfTextLines),
        out_(out),
        coordinates_(&run.mesh.VertexCoordinates),
        area_(run.grid.Area()),
        resultLine_(resultLine) {}

  // Copies from line `from` as one pass over the whole text would from there, until the first
  // line at or after `to`, and returns that line. Only a writer given the new patches writes
  // them (at the result line), and only one given a progress spacing reports.
  std::size_t Copy(std::size_t from, std::size_t to) {
    const std::size_t insertLine = static_cast<std::size_t>(run_.mesh.TerrainDefInsertLine);
    std::size_t i = from;
    while (i < to) {
      std::size_t next = i + 1;
      const std::string_view line = L_.Line(i);
      // The images' definitions go just after the source's last TERRAIN_DEF; the line there is
      // then handled like any other.
      if (!definitionsWritten_ && i >= insertLine) WriteDefinitions();
      if (kCreationAgent.In(line)) {
        out_.WriteLine("PROPERTY sim/creation_agent Veltrana v" + std::string(ProgramVersion));
      } else if (kBeginPatchKeyword.In(line)) {
        next = CopyPatch(i);
      } else if (i == resultLine_ && patches_ != nullptr) {
        WriteNewPatches();
        out_.WriteLine(line);
      } else {
        out_.WriteLine(line);
      }
      i = next;
      if (progressSpacing_ > 0 && i / progressSpacing_ > position_) {
        position_ = i / progressSpacing_;
        run_.report.ResetProgress(static_cast<int>(std::min<std::size_t>(position_, 1u << 30)), 99,
                                  1);
      }
    }
    return i;
  }

  // After the last line: the definitions and the new patches, when no line took them.
  void Finish() {
    if (!definitionsWritten_) WriteDefinitions();
    if (!newPatchesWritten_ && patches_ != nullptr) WriteNewPatches();
  }

  void ReportProgress(std::size_t spacing) { progressSpacing_ = spacing; }
  void GiveNewPatches(NewPatchesOnWorkers& patches) { patches_ = &patches; }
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
    edge_ = next.edge_;
  }

  double sourceArea() const { return sourceArea_.total; }
  double newArea() const { return newArea_.total; }

 private:
  template <typename>
  friend class NewDsfWriter;

  void WriteDefinitions() {
    for (const std::string& definition : run_.ImageDefLines) out_.WriteLine(definition);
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
    if (physical_) sourceArea_.Add(area);

    auto keep = [&] {
      Open();
      for (std::size_t line : lines) out_.WriteLine(L_.Line(line));
      if (physical_) newArea_.Add(area);
    };
    if (run_.job.UseOverlays) return keep();
    const SourceTriangle place = PlaceSourceTriangle(x, y, area_);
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
    }
  }

  void WriteNewPatches() {
    newPatchesWritten_ = true;
    patches_->WriteTo(out_, newArea_);
  }

  Run& run_;
  const DsfText& L_;
  Out& out_;
  NewPatchesOnWorkers* patches_ = nullptr;
  std::string line_;  // the vertex line being built, reused
  CoordinateCache coordinates_;
  Rect area_;
  std::size_t resultLine_ = 0;
  std::size_t progressSpacing_ = 0;
  std::size_t position_ = 0;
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
};

// Lines between the definitions and the result line below which a text is copied in one pass.
constexpr std::size_t kLinesForTwoParts = 400000;

// Copies the source text to `out` with the new patches at the result line, the part from a
// patch header near the middle up to the result line on a worker into memory while this thread
// copies the part before it. The worker's part counts only when the pass before it really
// stopped at its first line in the state it assumed; otherwise this thread goes on from there.
NewDsfTextCopy CopyText(Run& run, TextFileWriter& out, NewPatchesOnWorkers& patches,
                        std::size_t linesForTwoParts) {
  const DsfText& L = run.DsfTextLines;
  const std::size_t count = L.size();
  const std::size_t resultLine = ResultLine(L);
  NewDsfWriter<TextFileWriter> first(run, out, resultLine);
  first.GiveNewPatches(patches);
  first.ReportProgress(std::max<std::size_t>(1, count == 0 ? 0 : (count - 1) / 100));

  const std::size_t after = static_cast<std::size_t>(run.mesh.TerrainDefInsertLine) + 1;
  std::size_t cut = after + (resultLine > after ? (resultLine - after) / 2 : 0);
  while (cut < resultLine && !kBeginPatchKeyword.In(L.Line(cut))) ++cut;
  std::size_t i = 0;
  bool inTwoParts = false;
  if (resultLine > after && resultLine - after >= linesForTwoParts && cut < resultLine &&
      WorkerCount() > 1) {
    const auto& edges = run.mesh.BadEdgePointIndex;
    const auto edge =
        static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), cut) - edges.begin());
    std::vector<double> sourceTerms;
    std::vector<double> newTerms;
    // Room for the part's lines with CR LF ends, and some for strips written out as triangles.
    const auto bytes = static_cast<std::size_t>(L.Line(resultLine - 1).data() - L.Line(cut).data());
    MemoryLines memory(bytes * 5 / 4 + 2 * (resultLine - cut));
    NewDsfWriter<MemoryLines> second(run, memory, resultLine);
    second.StartAfter(edge, sourceTerms, newTerms);
    std::size_t secondStop = cut;
    std::exception_ptr error;
    auto copySecond = [&] {
      try {
        secondStop = second.Copy(cut, resultLine);
      } catch (...) {
        error = std::current_exception();
      }
    };
    std::thread worker;
    try {
      worker = std::thread(copySecond);
    } catch (...) {
      error = std::current_exception();  // no thread to be had: one pass does it all
    }
    // The worker is waited for however this thread leaves, a failed write included.
    struct Joiner {
      std::thread& thread;
      ~Joiner() {
        if (thread.joinable()) thread.join();
      }
    } joiner{worker};
    i = first.Copy(0, cut);
    if (worker.joinable()) worker.join();
    if (!error && i == cut && first.Meets(second)) {
      out.WriteRaw(memory.Bytes());
      first.Continue(second);
      i = secondStop;
      inTwoParts = true;
    }
  }
  i = first.Copy(i, count);
  first.Finish();
  return {first.sourceArea(), first.newArea(), inTwoParts};
}

}  // namespace

SourceTriangle PlaceSourceTriangle(const double x[3], const double y[3], const Rect& area) {
  // Far outside, the capture passed the triangle over by the same test; well inside, it was
  // captured whole.
  if (TriangleFarOutsideArea(x, y, area)) return SourceTriangle::Outside;
  if (TriangleWellInsideArea(x, y, area)) return SourceTriangle::Inside;
  if (TriangleCrossesArea(x[0], y[0], x[1], y[1], x[2], y[2], area)) {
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
  NewPatchesOnWorkers patches(run, path + ".patches");
  const NewDsfTextCopy copy = CopyText(run, out, patches, linesForTwoParts);
  out.Commit();
  return copy;
}

void WriteNewDsf(Run& run) {
  MeshRecords& mesh = run.mesh;
  if (mesh.FinalGoodTris.empty() && mesh.GoodEdgeTris.empty()) return;
  const std::string base = CreateSceneryFolders(run);
  const std::string n = run.TileNumberText();
  run.report.Log("Writing new DSF " + n, true);
  const std::string textPath = base + ".newdsf.txt";
  run.report.ResetProgress(0, 99, 1);
  const NewDsfTextCopy copy = WriteNewDsfText(run, textPath, kLinesForTwoParts);
  run.DsfTextLines.clear();
  run.report.ResetProgress(0, 99, 1);
  run.report.Log(MeshCheckMessage(n, copy.sourceArea, copy.newArea), false);

  run.report.Log("Converting new DSF " + n, true);
  run.report.Log("New DSF " + n + " = " + base + ".dsf", false);
  const DsfConversion result =
      ConvertTextToDsf(run, textPath, base + ".dsf", IsVersion10Or11(run.job.Version));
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
