#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "imagery/image_sources.h"
#include "imagery/texture_files.h"
#include "model/image_grid.h"

class GDALDataset;

namespace veltrana {

// Warps textures from one list of sources: each texture width × height pixels over its bounds,
// longitude/latitude pixels (WGS 84), the west edge the left edge of pixel 0, rows equally spaced
// in latitude from the north edge down, as the terrain's texture coordinates run. Cubic
// resampling; the sources are warped in turn, later sources over earlier ones, only those whose
// outline reaches into the bounds. Pixels that no source covers stay transparent (alpha 0).
// A source is opened when a texture first needs it and stays open with its transformer (whose
// coordinate system set-up is the costly part) for the following textures, its decoded blocks
// let go after each texture; one warper per worker, so each uses handles of its own. GDAL looks
// at `cancel` as it reads and warps (at least once per chunk of the source and per row of the
// texture): once it is set, the warp stops and nothing is returned. Throws ImportError naming the
// file when a source cannot be read.
class TextureWarper {
 public:
  explicit TextureWarper(std::vector<const SourceInfo*> sources);
  ~TextureWarper();
  TextureWarper(const TextureWarper&) = delete;
  TextureWarper& operator=(const TextureWarper&) = delete;

  std::optional<RgbaImage> Warp(const Rect& bounds, int width, int height,
                                const std::atomic<bool>& cancel);

  // Whether a texture under one opaque source is sampled here rather than by GDAL's warper
  // (both give the same kernel; off only to compare the two).
  void SetOpaqueSampling(bool on) { opaqueSampling_ = on; }
  // How many textures were sampled that way.
  int OpaqueSampled() const { return opaqueSampled_; }

 private:
  struct OpenSource;
  enum class Opaque { Done, NotHere, Cancelled };
  OpenSource& Open(std::size_t k, GDALDataset& target, const double* gt);
  // The texture from one source that has neither alpha nor no-data and lies all around it, at
  // most slightly finer than the texture: a strip of rows at a time, each strip's source window
  // read once and every pixel sampled with the cubic kernel. NotHere when that is not the case.
  Opaque WarpOpaque(OpenSource& open, const SourceInfo& s, RgbaImage& image,
                    const std::atomic<bool>& cancel);
  bool opaqueSampling_ = true;
  int opaqueSampled_ = 0;
  std::vector<const SourceInfo*> sources_;
  std::vector<std::unique_ptr<OpenSource>> open_;  // by source, empty until first needed
};

// One texture of size × size pixels by a warper of its own, as TextureWarper::Warp makes it; the
// sources are closed before returning.
std::optional<RgbaImage> WarpImage(const std::vector<const SourceInfo*>& sources,
                                   const Rect& bounds, int size, const std::atomic<bool>& cancel);

// The same onto width × height pixels (columns equally spaced in longitude, rows in latitude).
std::optional<RgbaImage> WarpImage(const std::vector<const SourceInfo*>& sources,
                                   const Rect& bounds, int width, int height,
                                   const std::atomic<bool>& cancel);

}  // namespace veltrana
