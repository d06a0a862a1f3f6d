#include "imagery/cubic_warp.h"

#include <algorithm>
#include <cmath>

namespace veltrana {
namespace {

using Float4 = float __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));
using Byte4 = unsigned char __attribute__((vector_size(4)));

// The four kernel weights for samples `t` (0 ≤ t < 1) past the centre of their second pixel,
// four samples side by side.
void Weights(Float4 t, Float4 w[4]) {
  const Float4 t2 = t * t;
  const Float4 t3 = t2 * t;
  w[0] = -0.5f * t3 + t2 - 0.5f * t;
  w[1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
  w[2] = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
  w[3] = 0.5f * t3 - 0.5f * t2;
}

Float4 PixelAt(const float* p) {
  Float4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// The pixel whose centre lies at or just before `v`, and how far past that centre `v` lies. Only
// for positions inside a window, past its first pixel's centre, where truncation is the floor.
int Split(double v, double& fraction) {
  const double centred = v - 0.5;
  const int first = static_cast<int>(centred);
  fraction = centred - first;
  return first;
}

}  // namespace

bool CubicFits(const SourceWindow& window, double x, double y) {
  if (!(std::isfinite(x) && std::isfinite(y))) return false;
  const double cx = std::floor(x - 0.5), cy = std::floor(y - 0.5);
  return cx - 1 >= 0 && cx + 2 < window.width && cy - 1 >= 0 && cy + 2 < window.height;
}

// Compiled twice, for AVX2 and for any x86-64, everything it calls inlined: the machine picks.
// The choice is an ifunc resolved while the program is loaded, before a sanitizer's runtime has
// started, so sanitized builds keep the one plain version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default"), flatten))
#endif
void SampleCubic(const SourceWindow& window, const double* x, const double* y, int count,
                 unsigned char* out) {
  const Float4 half = {0.5f, 0.5f, 0.5f, 0.5f};
  const Int4 lowest = {0, 0, 0, 0};
  const Int4 highest = {255, 255, 255, 255};
  const Byte4 opaque = {0, 0, 0, 255};
  // Four positions at a time: their weights are worked out side by side, lane i for position i.
  for (int k = 0; k < count; k += 4) {
    const int n = std::min(4, count - k);
    int ix[4] = {}, iy[4] = {};
    Float4 tx = {0, 0, 0, 0}, ty = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
      double fx = 0.0, fy = 0.0;
      ix[i] = Split(x[k + i] - window.left, fx);
      iy[i] = Split(y[k + i] - window.top, fy);
      tx[i] = static_cast<float>(fx);
      ty[i] = static_cast<float>(fy);
    }
    Float4 wx[4], wy[4];
    Weights(tx, wx);
    Weights(ty, wy);
    for (int i = 0; i < n; ++i) {
      const float* row = window.pixels + static_cast<std::size_t>(iy[i] - 1) * window.stride +
                         static_cast<std::size_t>(ix[i] - 1) * 4;
      Float4 sum = {0, 0, 0, 0};
      for (int j = 0; j < 4; ++j, row += window.stride) {
        const Float4 across = PixelAt(row) * wx[0][i] + PixelAt(row + 4) * wx[1][i] +
                              PixelAt(row + 8) * wx[2][i] + PixelAt(row + 12) * wx[3][i];
        sum += across * wy[j][i];
      }
      // Rounded to the nearest level (halves up) within 0 to 255: truncation after adding a
      // half rounds every value from -0.5 up as wanted, and what lies below that ends at 0.
      Int4 levels = __builtin_convertvector(sum + half, Int4);
      levels = levels < lowest ? lowest : levels;
      levels = levels > highest ? highest : levels;
      const Byte4 pixel = __builtin_convertvector(levels, Byte4) | opaque;
      __builtin_memcpy(out + 4 * static_cast<std::size_t>(k + i), &pixel, sizeof pixel);
    }
  }
}

}  // namespace veltrana
