#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/parallel.h"
#include "model/mesh_records.h"
#include "output/tile_definitions.h"

namespace veltrana {

struct Run;
class NewDsfLines;

// The area of the triangle of rows k, k + 1 and k + 2 of `v`, as the mesh check adds it up.
double PieceArea(const VertexList& v, std::size_t k);

// The images that the tile's new DSF defines: those with final triangles, each of which gets a
// new patch.
TileDefinitions NewPatchDefinitions(const Run& run);

// The new patches of the tile, one per image with triangles, in image order, each pointing at
// its image's definition among the tile's (after the source's own): formatted on
// run.flags.Workers workers while the source text is copied, each into a side file (`path`, a
// dot and its number) for a run of images with about equal numbers of vertices. The side files
// are removed in every case. Made without a path, the patches go straight to a DSF when they are
// fed to it (FeedTo), without text, and nothing is done before.
class NewPatches {
 public:
  explicit NewPatches(const Run& run);
  NewPatches(const Run& run, const std::string& path);
  ~NewPatches();
  NewPatches(const NewPatches&) = delete;
  NewPatches& operator=(const NewPatches&) = delete;

  // Waits for the workers and passes the patches' bytes to `write` in image order, each run as
  // soon as its worker is done while the later ones still work, and then the areas of the run's
  // triangles, in the same order, to `addAreas` (none when the patches are not physical).
  void WriteTo(const std::function<void(std::string_view)>& write,
               const std::function<void(const std::vector<double>&)>& addAreas);

  // Feeds the patches to `out`, and then the areas of their triangles to `addAreas`, as WriteTo
  // passes them; for patches made without a path.
  void FeedTo(NewDsfLines& out, const std::function<void(const std::vector<double>&)>& addAreas);

  // The images whose definitions go with the patches.
  const TileDefinitions& Definitions() const { return definitions_; }

 private:
  // A run of images and its side file.
  struct ImageRun {
    std::string path;
    std::size_t first = 0;
    std::size_t last = 0;
    std::vector<double> areas;
    std::unique_ptr<BackgroundTask> task;
  };
  void Clear() noexcept;
  const Run& run_;
  TileDefinitions definitions_;
  std::vector<ImageRun> runs_;
};

}  // namespace veltrana
