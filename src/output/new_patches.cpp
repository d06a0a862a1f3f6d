#include "output/new_patches.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/errors.h"
#include "base/number_text.h"
#include "model/run.h"
#include "output/new_dsf.h"
#include "output/new_dsf_lines.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

// The images of the grid that have final triangles, at most as many as FinalGoodTris holds.
std::size_t ImagesWithRows(const Run& run) {
  const std::size_t grid =
      static_cast<std::size_t>(run.grid.LonImages) * static_cast<std::size_t>(run.grid.LatImages);
  return std::min(run.mesh.FinalGoodTris.size(), grid);
}

// The new patches of images `first` to `last` - 1 (index row × LonImages + column), one per
// image with triangles, in image order, with the area of each of their triangles (in the same
// order) when the patches are physical. `out` takes each line but the vertices' with
// Line(text), and each vertex with Vertex(record).
template <typename Out>
void EmitNewPatches(const Run& run, const TileDefinitions& definitions, std::size_t first,
                    std::size_t last, Out& out, std::vector<double>& areas) {
  const MeshRecords& mesh = run.mesh;
  const bool physical = PatchFlagText(run.job) != "2";
  for (std::size_t k = first; k < last; ++k) {
    const auto& rows = mesh.FinalGoodTris[k];
    if (rows.empty()) continue;
    out.Line(
        "BEGIN_PATCH " +
        FormatNumber(static_cast<double>(definitions.Number(k) + mesh.TerrainDefCount - 1), 1, 0) +
        " " + run.job.NearLOD + " " + run.job.FarLOD + " " + std::string(PatchFlagText(run.job)) +
        " 7");
    for (std::size_t start = 0; start < rows.size(); start += VerticesPerPrimitive) {
      out.Line("BEGIN_PRIMITIVE 0");
      const std::size_t stop = std::min(rows.size(), start + VerticesPerPrimitive);
      for (std::size_t row = start; row < stop; ++row) out.Vertex(rows[row]);
      out.Line("END_PRIMITIVE");
    }
    out.Line("END_PATCH");
    if (physical) {
      for (std::size_t t = 0; t + 2 < rows.size(); t += 3) areas.push_back(PieceArea(rows, t));
    }
  }
}

// The patches as text lines.
class PatchLines {
 public:
  PatchLines(TextFileWriter& out, const DsfText& text) : out_(out), text_(text) {}
  void Line(std::string_view line) { out_.WriteLine(line); }
  void Vertex(const VertexRecord& v) {
    line_.assign("PATCH_VERTEX ");
    AppendFields(line_, v, kLon, kT, text_);
    out_.WriteLine(line_);
  }

 private:
  TextFileWriter& out_;
  const DsfText& text_;
  std::string line_;
};

// Copies the bytes of the file at `path` to `write`.
void CopyFile(const std::string& path, const std::function<void(std::string_view)>& write) {
  std::vector<char> buffer(std::size_t{1} << 20);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw IoError("Cannot open \"" + path + "\" for reading");
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    write(std::string_view(buffer.data(), got));
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) throw IoError("Cannot read \"" + path + "\"");
}

}  // namespace

double PieceArea(const VertexList& v, std::size_t k) {
  return std::fabs(TwiceSignedArea({v[k].Number(kLon), v[k].Number(kLat)},
                                   {v[k + 1].Number(kLon), v[k + 1].Number(kLat)},
                                   {v[k + 2].Number(kLon), v[k + 2].Number(kLat)})) /
         2;
}

TileDefinitions NewPatchDefinitions(const Run& run) {
  std::vector<bool> used(ImagesWithRows(run));
  for (std::size_t k = 0; k < used.size(); ++k) used[k] = !run.mesh.FinalGoodTris[k].empty();
  return TileDefinitions(used);
}

NewPatches::NewPatches(const Run& run) : run_(run), definitions_(NewPatchDefinitions(run)) {}

NewPatches::NewPatches(const Run& run, const std::string& path)
    : run_(run), definitions_(NewPatchDefinitions(run)) {
  const MeshRecords& mesh = run.mesh;
  const std::size_t images = ImagesWithRows(run);
  if (images == 0) return;
  // Runs of images with about equal numbers of vertices.
  std::size_t total = 0;
  for (std::size_t k = 0; k < images; ++k) total += mesh.FinalGoodTris[k].size();
  const auto workers = static_cast<std::size_t>(std::max(run.flags.Workers, 1));
  runs_.resize(workers);
  std::size_t k = 0;
  std::size_t done = 0;
  for (std::size_t w = 0; w < workers; ++w) {
    ImageRun& span = runs_[w];
    span.path = path + "." + std::to_string(w + 1);
    span.first = k;
    const std::size_t share = total * (w + 1) / workers;
    while (k < images && (w + 1 == workers || done < share)) {
      done += mesh.FinalGoodTris[k].size();
      ++k;
    }
    span.last = k;
  }
  // The runs are all in place before the first worker starts: each works on its own.
  try {
    for (ImageRun& span : runs_) {
      span.task = std::make_unique<BackgroundTask>([&span, &run, this] {
        TextFileWriter out(span.path);
        PatchLines lines(out, run.DsfTextLines);
        EmitNewPatches(run, definitions_, span.first, span.last, lines, span.areas);
        out.Commit();
      });
    }
  } catch (...) {
    Clear();
    throw;
  }
}

NewPatches::~NewPatches() {
  Clear();
}

void NewPatches::Clear() noexcept {
  for (ImageRun& span : runs_) {
    span.task.reset();  // waits for the worker
    std::error_code ec;
    std::filesystem::remove(span.path, ec);
  }
}

void NewPatches::FeedTo(NewDsfLines& out,
                        const std::function<void(const std::vector<double>&)>& addAreas) {
  std::vector<double> areas;
  EmitNewPatches(run_, definitions_, 0, ImagesWithRows(run_), out, areas);
  addAreas(areas);
}

void NewPatches::WriteTo(const std::function<void(std::string_view)>& write,
                         const std::function<void(const std::vector<double>&)>& addAreas) {
  for (ImageRun& span : runs_) {
    span.task->Wait();
    CopyFile(span.path, write);
    addAreas(span.areas);
    std::error_code ec;
    std::filesystem::remove(span.path, ec);
  }
}

}  // namespace veltrana
