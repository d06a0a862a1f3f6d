#include "dsflib/tri_stripper.h"

#include <algorithm>

namespace veltrana::dsflib {
namespace {

struct Edge {
  std::uint64_t key;  // (from << 32) | to
  std::uint32_t triangle;
  std::uint32_t third;  // the vertex after `to` in the triangle
  bool operator<(const Edge& o) const {
    return key < o.key || (key == o.key && triangle < o.triangle);
  }
};

std::uint64_t Key(std::uint32_t from, std::uint32_t to) {
  return (static_cast<std::uint64_t>(from) << 32) | to;
}

class Stripper {
 public:
  Stripper(const std::vector<std::uint32_t>& tris, std::size_t maxVertices)
      : tris_(tris), max_(maxVertices), used_(tris.size() / 3, false), mark_(tris.size() / 3, 0) {
    edges_.reserve(tris.size());
    for (std::uint32_t t = 0; t < tris.size() / 3; ++t) {
      const std::uint32_t a = tris[3 * t], b = tris[3 * t + 1], c = tris[3 * t + 2];
      if (a == b || b == c || a == c) continue;
      edges_.push_back({Key(a, b), t, c});
      edges_.push_back({Key(b, c), t, a});
      edges_.push_back({Key(c, a), t, b});
    }
    std::sort(edges_.begin(), edges_.end());
  }

  StripSet Run() {
    StripSet out;
    std::vector<std::uint32_t> best, trial;
    std::vector<std::uint32_t> bestTris, trialTris;
    for (std::uint32_t t = 0; t < used_.size(); ++t) {
      if (used_[t]) continue;
      const std::uint32_t* v = &tris_[3 * t];
      if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
        Leftover(out, t);
        continue;
      }
      best.clear();
      for (int rot = 0; rot < 3; ++rot) {
        Extend(t, v[rot], v[(rot + 1) % 3], v[(rot + 2) % 3], trial, trialTris);
        if (trial.size() > best.size()) {
          best.swap(trial);
          bestTris.swap(trialTris);
        }
      }
      if (bestTris.size() == 1) {
        Leftover(out, t);
        continue;
      }
      for (const std::uint32_t used : bestTris) used_[used] = true;
      out.strips.push_back(best);
    }
    return out;
  }

 private:
  void Leftover(StripSet& out, std::uint32_t t) {
    used_[t] = true;
    out.triangles.insert(out.triangles.end(), tris_.begin() + 3 * t, tris_.begin() + 3 * t + 3);
  }

  // Grows a strip from triangle t (a, b, c) while an unused triangle continues it.
  void Extend(std::uint32_t t, std::uint32_t a, std::uint32_t b, std::uint32_t c,
              std::vector<std::uint32_t>& strip, std::vector<std::uint32_t>& stripTris) {
    ++stamp_;
    strip.assign({a, b, c});
    stripTris.assign({t});
    mark_[t] = stamp_;
    while (strip.size() < max_) {
      const std::size_t n = strip.size();
      // The next triangle (number n - 2) must hold this directed edge.
      const bool even = (n - 2) % 2 == 0;
      const std::uint64_t key =
          even ? Key(strip[n - 2], strip[n - 1]) : Key(strip[n - 1], strip[n - 2]);
      auto it = std::lower_bound(edges_.begin(), edges_.end(), Edge{key, 0, 0});
      bool found = false;
      for (; it != edges_.end() && it->key == key; ++it) {
        if (used_[it->triangle] || mark_[it->triangle] == stamp_) continue;
        mark_[it->triangle] = stamp_;
        strip.push_back(it->third);
        stripTris.push_back(it->triangle);
        found = true;
        break;
      }
      if (!found) break;
    }
  }

  const std::vector<std::uint32_t>& tris_;
  std::size_t max_;
  std::vector<bool> used_;
  std::vector<std::uint32_t> mark_;
  std::uint32_t stamp_ = 0;
  std::vector<Edge> edges_;
};

}  // namespace

StripSet StripTriangles(const std::vector<std::uint32_t>& triangles, std::size_t maxVertices) {
  return Stripper(triangles, std::max<std::size_t>(maxVertices, 3)).Run();
}

}  // namespace veltrana::dsflib
