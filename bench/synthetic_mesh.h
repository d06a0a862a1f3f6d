#pragma once

#include <cstdint>
#include <string>

namespace veltrana::bench {

// A tile's terrain in DSF text form, made up deterministically: the tile is cut into blocks and
// each block is meshed with a jittered grid whose cell size is drawn between about 60 m and
// 1800 m (smaller where the ground is busy), scaled so the tile holds about `triangles`
// triangles. Each block is one patch of triangle lists.
struct SyntheticMeshOptions {
  int west = -89;
  int south = 33;
  long long triangles = 200000;
  std::uint64_t seed = 20240615;
};

struct SyntheticMesh {
  std::string text;
  long long triangles = 0;
  double smallestCellMetres = 0;
  double largestCellMetres = 0;
};

SyntheticMesh MakeSyntheticMesh(const SyntheticMeshOptions& options);

}  // namespace veltrana::bench
