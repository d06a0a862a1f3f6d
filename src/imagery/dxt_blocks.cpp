#include "imagery/dxt_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The lanes' vector types below never cross a function boundary the outside world calls, so
// GCC's note that their calling convention differs between AVX and older machines does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace veltrana {
namespace {

// Blocks fitted side by side: every step below loops over the lanes innermost, so that the
// compiler turns it into vector instructions, each lane one block.
constexpr int kLanes = 8;
// Rounds of least squares from each start; a round whose end points leave a larger error than the
// round before is not kept.
constexpr int kRounds = 1;
// The starts: the ends of the colours along their principal axis, and those ends moved inwards by
// this share of their distance (the better of the two is kept).
constexpr float kInset = 0.125f;

// The 8-bit value a decoder widens a 5- or 6-bit channel of an end point to.
constexpr int Widen(int q, int bits) {
  return bits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4);
}

constexpr int Bits(int channel) {
  return channel == 1 ? 6 : 5;
}

void Unpack565(std::uint16_t c, int* rgb) {
  rgb[0] = Widen(c >> 11, 5);
  rgb[1] = Widen((c >> 5) & 63, 6);
  rgb[2] = Widen(c & 31, 5);
}

// The end points and each pixel's palette index of one block.
struct ColourFit {
  std::uint16_t c0 = 0;
  std::uint16_t c1 = 0;
  int index[16] = {};
};

// A value for each of kLanes blocks: GCC's vector types, which it lowers to the machine's vector
// instructions (two SSE registers, or one AVX register). Lanes never mix, so the results do not
// depend on the instructions used.
using F = float __attribute__((vector_size(4 * kLanes)));
using I = int __attribute__((vector_size(4 * kLanes)));

F Splat(float v) {
  return F{} + v;
}
F Min(F a, F b) {
  return a < b ? a : b;
}
F Max(F a, F b) {
  return a > b ? a : b;
}
F Clamp(F v, float lo, float hi) {
  return Min(Max(v, Splat(lo)), Splat(hi));
}
I ToInt(F v) {
  return __builtin_convertvector(v, I);
}
F ToFloat(I v) {
  return __builtin_convertvector(v, F);
}
// The 8-bit value a decoder widens a 5- or 6-bit channel of an end point to, lane by lane.
F WidenLanes(F q, int bits) {
  const I v = ToInt(q);
  return ToFloat(bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4));
}
// Rounded down: the mixes (2 a + b) / 3 and (a + b) / 2 of whole numbers up to 765, exact in
// floats.
F Third(F sum) {
  return ToFloat(ToInt((sum + 0.5f) * (1.0f / 3.0f)));
}
F Half(F sum) {
  return ToFloat(ToInt(sum * 0.5f));
}

// kLanes blocks side by side.
struct Batch {
  F r[16], g[16], b[16];
  F w[16];  // 1, or 0 for a pixel DXT1 leaves transparent
};

// End points as channel values of 5, 6 and 5 bits (whole numbers in floats): q0 the end at the
// top position (c0), q1 the one at position 0 (c1).
struct Ends {
  F q0[3], q1[3];
};

template <bool kThree>
constexpr int Top() {
  return kThree ? 2 : 3;
}

// The palette as the decoder expands it, by position along the line from c1 (0) to c0 (the top
// position, 3 in four-colour mode, 2 in three-colour mode).
struct Palette {
  F v[4][3];
};

template <bool kThree>
void MixEntries(F e0, F e1, F* v) {
  v[0] = e1;
  v[Top<kThree>()] = e0;
  if (kThree) {
    v[1] = Half(e0 + e1);
  } else {
    v[2] = Third(2.0f * e0 + e1);
    v[1] = Third(e0 + 2.0f * e1);
  }
}

template <bool kThree>
Palette Expand(const Ends& e) {
  Palette p;
  for (int c = 0; c < 3; ++c) {
    F v[4];
    MixEntries<kThree>(WidenLanes(e.q0[c], Bits(c)), WidenLanes(e.q1[c], Bits(c)), v);
    for (int k = 0; k <= Top<kThree>(); ++k) p.v[k][c] = v[k];
  }
  return p;
}

// Per position: the weight of the pixels there and the sums of their channels.
struct Bins {
  F n[4];
  F s[4][3];
};

// Each pixel's position: its projection onto the line from c1 to c0, rounded to the nearest, and
// the bins of those positions.
template <bool kThree>
Bins Project(const Batch& bt, const Palette& p) {
  constexpr float kTop = static_cast<float>(Top<kThree>());
  const F dr = p.v[Top<kThree>()][0] - p.v[0][0];
  const F dg = p.v[Top<kThree>()][1] - p.v[0][1];
  const F db = p.v[Top<kThree>()][2] - p.v[0][2];
  const F length = dr * dr + dg * dg + db * db;
  const F scale = length > 0 ? kTop / Max(length, Splat(1.0f)) : Splat(0.0f);
  Bins bins{};
  for (int i = 0; i < 16; ++i) {
    F t = ((bt.r[i] - p.v[0][0]) * dr + (bt.g[i] - p.v[0][1]) * dg + (bt.b[i] - p.v[0][2]) * db) *
          scale;
    const F k = ToFloat(ToInt(Clamp(t, 0.0f, kTop) + 0.5f));
    for (int j = 0; j <= Top<kThree>(); ++j) {
      const F m = k == static_cast<float>(j) ? bt.w[i] : Splat(0.0f);
      bins.n[j] += m;
      bins.s[j][0] += m * bt.r[i];
      bins.s[j][1] += m * bt.g[i];
      bins.s[j][2] += m * bt.b[i];
    }
  }
  return bins;
}

// The squared error of one channel of the binned pixels with palette values v, less the sum of
// the squared pixel values (the same for every palette of the block).
template <bool kThree>
F ChannelError(const Bins& bins, int c, const F* v) {
  F error = Splat(0.0f);
  for (int k = 0; k <= Top<kThree>(); ++k) error += v[k] * (bins.n[k] * v[k] - 2.0f * bins.s[k][c]);
  return error;
}

template <bool kThree>
F Error(const Bins& bins, const Palette& p) {
  F error = Splat(0.0f);
  for (int c = 0; c < 3; ++c) {
    F v[4];
    for (int k = 0; k <= Top<kThree>(); ++k) v[k] = p.v[k][c];
    error += ChannelError<kThree>(bins, c, v);
  }
  return error;
}

// The least-squares end points for the binned positions, each channel then quantised to the pair
// of neighbouring 5- or 6-bit values that leaves the least error as the decoder mixes them (with
// the positions fixed, the channels' errors are independent). Lanes whose pixels all lie at one
// position keep their end points.
template <bool kThree>
Ends Refit(const Bins& bins, const Ends& e) {
  constexpr float kTop = static_cast<float>(Top<kThree>());
  F aa{}, zz{}, az{};
  for (int k = 0; k <= Top<kThree>(); ++k) {
    const float share = static_cast<float>(k) / kTop;
    aa += bins.n[k] * (share * share);
    zz += bins.n[k] * ((1.0f - share) * (1.0f - share));
    az += bins.n[k] * (share * (1.0f - share));
  }
  const F det = aa * zz - az * az;
  const I fixed = det < 1e-3f;
  const F inv = 1.0f / Max(det, Splat(1e-3f));
  Ends out;
  for (int c = 0; c < 3; ++c) {
    F ra{}, rz{};
    for (int k = 0; k <= Top<kThree>(); ++k) {
      const float share = static_cast<float>(k) / kTop;
      ra += share * bins.s[k][c];
      rz += (1.0f - share) * bins.s[k][c];
    }
    const int bits = Bits(c);
    const float most = static_cast<float>((1 << bits) - 1);
    const F a = Clamp((ra * zz - rz * az) * inv, 0.0f, 255.0f) * (most / 255.0f);
    const F z = Clamp((rz * aa - ra * az) * inv, 0.0f, 255.0f) * (most / 255.0f);
    const F a0 = ToFloat(ToInt(a));
    const F z0 = ToFloat(ToInt(z));
    F best = Splat(3.0e38f);
    F q0 = a0, q1 = z0;
    for (int da = 0; da < 2; ++da) {
      for (int dz = 0; dz < 2; ++dz) {
        const F qa = Min(a0 + static_cast<float>(da), Splat(most));
        const F qz = Min(z0 + static_cast<float>(dz), Splat(most));
        F v[4];
        MixEntries<kThree>(WidenLanes(qa, bits), WidenLanes(qz, bits), v);
        const F error = ChannelError<kThree>(bins, c, v);
        const I better = error < best;
        best = better ? error : best;
        q0 = better ? qa : q0;
        q1 = better ? qz : q1;
      }
    }
    out.q0[c] = fixed ? e.q0[c] : q0;
    out.q1[c] = fixed ? e.q1[c] : q1;
  }
  return out;
}

// The ends of the colours' principal axis (weighted mean, covariance, power iteration).
struct Axis {
  F mean[3];
  F dir[3];
  F lo, hi;
};

Axis PrincipalAxis(const Batch& bt) {
  Axis ax;
  F n{}, mr{}, mg{}, mb{};
  for (int i = 0; i < 16; ++i) {
    n += bt.w[i];
    mr += bt.w[i] * bt.r[i];
    mg += bt.w[i] * bt.g[i];
    mb += bt.w[i] * bt.b[i];
  }
  const F invN = 1.0f / Max(n, Splat(1.0f));
  ax.mean[0] = mr * invN;
  ax.mean[1] = mg * invN;
  ax.mean[2] = mb * invN;
  F rr{}, rg{}, rb{}, gg{}, gb{}, bb{};
  for (int i = 0; i < 16; ++i) {
    const F dr = bt.r[i] - ax.mean[0];
    const F dg = bt.g[i] - ax.mean[1];
    const F db = bt.b[i] - ax.mean[2];
    rr += bt.w[i] * dr * dr;
    rg += bt.w[i] * dr * dg;
    rb += bt.w[i] * dr * db;
    gg += bt.w[i] * dg * dg;
    gb += bt.w[i] * dg * db;
    bb += bt.w[i] * db * db;
  }
  // Power iteration from the row of the largest variance.
  const I green = (gg > rr) & (gg >= bb);
  const I blue = ~green & (bb > rr);
  F x = green ? rg : (blue ? rb : rr);
  F y = green ? gg : (blue ? gb : rg);
  F z = green ? gb : (blue ? bb : rb);
  for (int k = 0; k < 6; ++k) {
    const F nx = rr * x + rg * y + rb * z;
    const F ny = rg * x + gg * y + gb * z;
    const F nz = rb * x + gb * y + bb * z;
    const F big = Max(Max(Max(nx, -nx), Max(ny, -ny)), Max(nz, -nz));
    const I some = big > 1e-20f;
    const F inv = 1.0f / Max(big, Splat(1e-20f));
    x = some ? nx * inv : x;
    y = some ? ny * inv : y;
    z = some ? nz * inv : z;
  }
  const F length = x * x + y * y + z * z;
  F inv{};
  for (int l = 0; l < kLanes; ++l) inv[l] = 1.0f / std::sqrt(std::max(length[l], 1e-20f));
  const I some = length > 1e-20f;
  ax.dir[0] = some ? x * inv : Splat(0.57735027f);
  ax.dir[1] = some ? y * inv : Splat(0.57735027f);
  ax.dir[2] = some ? z * inv : Splat(0.57735027f);
  ax.lo = Splat(1e30f);
  ax.hi = Splat(-1e30f);
  for (int i = 0; i < 16; ++i) {
    const F t = (bt.r[i] - ax.mean[0]) * ax.dir[0] + (bt.g[i] - ax.mean[1]) * ax.dir[1] +
                (bt.b[i] - ax.mean[2]) * ax.dir[2];
    const I counts = bt.w[i] > 0;
    ax.lo = counts ? Min(ax.lo, t) : ax.lo;
    ax.hi = counts ? Max(ax.hi, t) : ax.hi;
  }
  return ax;
}

// The ends of the axis moved inwards by `inset` of their distance, rounded to 5, 6 and 5 bits.
Ends StartEnds(const Axis& ax, float inset) {
  Ends e;
  const F in = (ax.hi - ax.lo) * inset;
  for (int c = 0; c < 3; ++c) {
    const float most = static_cast<float>((1 << Bits(c)) - 1);
    const F a = ax.mean[c] + ax.dir[c] * (ax.hi - in);
    const F z = ax.mean[c] + ax.dir[c] * (ax.lo + in);
    e.q0[c] = ToFloat(ToInt(Clamp(a, 0.0f, 255.0f) * (most / 255.0f) + 0.5f));
    e.q1[c] = ToFloat(ToInt(Clamp(z, 0.0f, 255.0f) * (most / 255.0f) + 0.5f));
  }
  return e;
}

Ends Choose(I take, const Ends& a, const Ends& b) {
  Ends e;
  for (int c = 0; c < 3; ++c) {
    e.q0[c] = take ? a.q0[c] : b.q0[c];
    e.q1[c] = take ? a.q1[c] : b.q1[c];
  }
  return e;
}

// Fits the end points of every lane: from each start, rounds of least squares and positions; the
// end points of the least error win. Then each pixel takes its nearest palette entry.
template <bool kThree>
void FitBatch(const Batch& bt, ColourFit* fits) {
  const Axis ax = PrincipalAxis(bt);
  Ends best{};
  F bestError = Splat(3.0e38f);
  for (const float inset : {0.0f, kInset}) {
    Ends cur = StartEnds(ax, inset);
    Bins bins = Project<kThree>(bt, Expand<kThree>(cur));
    F error = Error<kThree>(bins, Expand<kThree>(cur));
    for (int round = 0; round < kRounds; ++round) {
      const Ends next = Refit<kThree>(bins, cur);
      const Palette pal = Expand<kThree>(next);
      const Bins moved = Project<kThree>(bt, pal);
      // The refit end points lower the error for the old positions or leave it; the projection
      // usually lowers it further but may misplace a pixel: the better positions are kept.
      const F stay = Error<kThree>(bins, pal);
      const F move = Error<kThree>(moved, pal);
      const I useMoved = move <= stay;
      const F nextError = Min(move, stay);
      const I took = nextError < error;
      error = took ? nextError : error;
      cur = Choose(took, next, cur);
      const I takeBins = took & useMoved;
      for (int k = 0; k <= Top<kThree>(); ++k) {
        bins.n[k] = takeBins ? moved.n[k] : bins.n[k];
        for (int c = 0; c < 3; ++c) bins.s[k][c] = takeBins ? moved.s[k][c] : bins.s[k][c];
      }
      bool any = false;
      for (int l = 0; l < kLanes; ++l) any = any || took[l] != 0;
      if (!any) break;
    }
    const I better = error < bestError;
    bestError = better ? error : bestError;
    best = Choose(better, cur, best);
  }
  // The nearest palette entry of each pixel, by position; then as palette indices.
  const Palette pal = Expand<kThree>(best);
  F position[16];
  for (int i = 0; i < 16; ++i) {
    F nearest = Splat(3.0e38f);
    position[i] = Splat(0.0f);
    for (int k = 0; k <= Top<kThree>(); ++k) {
      const F dr = bt.r[i] - pal.v[k][0];
      const F dg = bt.g[i] - pal.v[k][1];
      const F db = bt.b[i] - pal.v[k][2];
      const F d = dr * dr + dg * dg + db * db;
      const I nearer = d < nearest;
      nearest = nearer ? d : nearest;
      position[i] = nearer ? Splat(static_cast<float>(k)) : position[i];
    }
  }
  static constexpr int kIndexOf[2][4] = {{1, 3, 2, 0}, {1, 2, 0, 3}};
  for (int l = 0; l < kLanes; ++l) {
    const auto pack = [&](const F* q) {
      return static_cast<std::uint16_t>((static_cast<int>(q[0][l]) << 11) |
                                        (static_cast<int>(q[1][l]) << 5) |
                                        static_cast<int>(q[2][l]));
    };
    fits[l].c0 = pack(best.q0);
    fits[l].c1 = pack(best.q1);
    for (int i = 0; i < 16; ++i) {
      fits[l].index[i] = kIndexOf[kThree ? 1 : 0][static_cast<int>(position[i][l])];
    }
  }
}

// The end points of 5 or 6 bits whose mixed entry (index 2) comes nearest to each 8-bit value,
// for the four- and the three-colour palette; of equally near pairs the closest one.
struct SingleColour {
  std::uint8_t q0[2][2][256];  // [three][6 bits][value]
  std::uint8_t q1[2][2][256];
};

const SingleColour& SingleColours() {
  static const SingleColour table = [] {
    SingleColour t{};
    for (int three = 0; three < 2; ++three) {
      for (int six = 0; six < 2; ++six) {
        const int bits = six != 0 ? 6 : 5;
        const int top = (1 << bits) - 1;
        for (int v = 0; v < 256; ++v) {
          int best = 1 << 30;
          for (int q0 = 0; q0 <= top; ++q0) {
            for (int q1 = 0; q1 <= top; ++q1) {
              const int e0 = Widen(q0, bits);
              const int e1 = Widen(q1, bits);
              const int mixed = three != 0 ? (e0 + e1) / 2 : (2 * e0 + e1) / 3;
              const int cost = std::abs(mixed - v) * 1024 + std::abs(e0 - e1);
              if (cost < best) {
                best = cost;
                t.q0[three][six][v] = static_cast<std::uint8_t>(q0);
                t.q1[three][six][v] = static_cast<std::uint8_t>(q1);
              }
            }
          }
        }
      }
    }
    return t;
  }();
  return table;
}

// One colour for every fitted pixel: index 2 of the end points that mix to it most closely.
template <bool kThree>
void FitSingle(const unsigned char* rgb, ColourFit& fit) {
  const SingleColour& t = SingleColours();
  const int m = kThree ? 1 : 0;
  fit.c0 = static_cast<std::uint16_t>((t.q0[m][0][rgb[0]] << 11) | (t.q0[m][1][rgb[1]] << 5) |
                                      t.q0[m][0][rgb[2]]);
  fit.c1 = static_cast<std::uint16_t>((t.q1[m][0][rgb[0]] << 11) | (t.q1[m][1][rgb[1]] << 5) |
                                      t.q1[m][0][rgb[2]]);
  for (int& k : fit.index) k = 2;
}

// The squared error of FitSingle's end points for the colour.
template <bool kThree>
int SingleError(const ColourFit& fit, const unsigned char* rgb) {
  int a[3];
  int z[3];
  Unpack565(fit.c0, a);
  Unpack565(fit.c1, z);
  int error = 0;
  for (int c = 0; c < 3; ++c) {
    const int mixed = kThree ? (a[c] + z[c]) / 2 : (2 * a[c] + z[c]) / 3;
    error += (mixed - rgb[c]) * (mixed - rgb[c]);
  }
  return error;
}

// Writes the colour block: in four-colour mode c0 > c1 (equal end points: all index 0), in
// three-colour mode c0 ≤ c1 and index 3 for the transparent pixels.
template <bool kThree>
void WriteColours(ColourFit& fit, const unsigned char* rgba, unsigned char* out) {
  if (kThree ? fit.c0 > fit.c1 : fit.c0 < fit.c1) {
    std::swap(fit.c0, fit.c1);
    for (int& k : fit.index) k = k < 2 ? k ^ 1 : (kThree ? k : k ^ 1);
  }
  if (!kThree && fit.c0 == fit.c1) {
    for (int& k : fit.index) k = 0;
  }
  std::uint32_t bits = 0;
  for (int i = 15; i >= 0; --i) {
    const int k = kThree && rgba[4 * i + 3] < 128 ? 3 : fit.index[i];
    bits = (bits << 2) | static_cast<std::uint32_t>(k);
  }
  out[0] = static_cast<unsigned char>(fit.c0 & 0xFF);
  out[1] = static_cast<unsigned char>(fit.c0 >> 8);
  out[2] = static_cast<unsigned char>(fit.c1 & 0xFF);
  out[3] = static_cast<unsigned char>(fit.c1 >> 8);
  for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<unsigned char>((bits >> (8 * k)) & 0xFF);
}

// Blocks waiting for a batch of their colour mode; Flush() fits and writes them.
template <bool kThree>
class ColourQueue {
 public:
  // `threeForOneColour`: a block of one opaque colour may use the three-colour palette (DXT1).
  explicit ColourQueue(bool threeForOneColour = false) : threeForOneColour_(threeForOneColour) {}
  ColourQueue(const ColourQueue&) = delete;
  ColourQueue& operator=(const ColourQueue&) = delete;
  ~ColourQueue() { Flush(); }

  // Takes the block's colours (alpha < 128 left out in three-colour mode), whose 8 colour bytes go
  // to `out`. A block of one colour is written at once.
  void Add(const unsigned char* rgba, unsigned char* out) {
    const unsigned char* first = nullptr;
    bool single = true;
    for (int i = 0; i < 16; ++i) {
      const unsigned char* p = rgba + 4 * i;
      if (kThree && p[3] < 128) continue;
      if (first == nullptr) first = p;
      single = single && p[0] == first[0] && p[1] == first[1] && p[2] == first[2];
    }
    if (single) {
      ColourFit fit;
      FitSingle<kThree>(first, fit);
      if (!kThree && threeForOneColour_) {
        // DXT1's three-colour palette mixes halves, which come nearer to some colours.
        ColourFit half;
        FitSingle<true>(first, half);
        if (SingleError<true>(half, first) < SingleError<false>(fit, first)) {
          WriteColours<true>(half, rgba, out);
          return;
        }
      }
      WriteColours<kThree>(fit, rgba, out);
      return;
    }
    const int l = count_++;
    std::memcpy(pixels_[l], rgba, 64);
    out_[l] = out;
    for (int i = 0; i < 16; ++i) {
      const unsigned char* p = rgba + 4 * i;
      batch_.r[i][l] = p[0];
      batch_.g[i][l] = p[1];
      batch_.b[i][l] = p[2];
      batch_.w[i][l] = kThree && p[3] < 128 ? 0.0f : 1.0f;
    }
    if (count_ == kLanes) Flush();
  }

  void Flush() {
    if (count_ == 0) return;
    for (int l = count_; l < kLanes; ++l) {  // unused lanes repeat the first block
      for (int i = 0; i < 16; ++i) {
        batch_.r[i][l] = batch_.r[i][0];
        batch_.g[i][l] = batch_.g[i][0];
        batch_.b[i][l] = batch_.b[i][0];
        batch_.w[i][l] = batch_.w[i][0];
      }
    }
    ColourFit fits[kLanes];
    FitBatch<kThree>(batch_, fits);
    for (int l = 0; l < count_; ++l) WriteColours<kThree>(fits[l], pixels_[l], out_[l]);
    count_ = 0;
  }

 private:
  Batch batch_;
  unsigned char pixels_[kLanes][64];
  unsigned char* out_[kLanes] = {};
  int count_ = 0;
  bool threeForOneColour_;
};

// The 8 alpha values a decoder makes of the two end points.
void AlphaCodes(int a0, int a1, int* codes) {
  codes[0] = a0;
  codes[1] = a1;
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) codes[1 + i] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) codes[1 + i] = ((5 - i) * a0 + i * a1) / 5;
    codes[6] = 0;
    codes[7] = 255;
  }
}

// Each pixel's nearest alpha value; returns the squared error.
int ChooseAlpha(const int* alpha, const int* codes, int* index) {
  int total = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 1 << 20;
    for (int k = 0; k < 8; ++k) {
      const int d = (alpha[i] - codes[k]) * (alpha[i] - codes[k]);
      if (d < best) best = d, index[i] = k;
    }
    total += best;
  }
  return total;
}

void EncodeAlpha(const unsigned char* rgba, unsigned char* out) {
  int alpha[16];
  int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
  for (int i = 0; i < 16; ++i) {
    alpha[i] = rgba[4 * i + 3];
    lo = std::min(lo, alpha[i]);
    hi = std::max(hi, alpha[i]);
    if (alpha[i] != 0 && alpha[i] != 255) {
      innerLo = std::min(innerLo, alpha[i]);
      innerHi = std::max(innerHi, alpha[i]);
    }
  }
  int codes[8];
  int index[16] = {};
  int a0 = lo, a1 = lo;
  if (lo != hi) {
    a0 = hi, a1 = lo;
    AlphaCodes(a0, a1, codes);
    const int eight = ChooseAlpha(alpha, codes, index);
    if (eight > 0 && (lo == 0 || hi == 255)) {
      // 0 and 255 come free in the six-value mode, the in-between values fill its range.
      const int b0 = innerLo <= innerHi ? innerLo : 0;
      const int b1 = innerLo <= innerHi ? innerHi : 0;
      int six[16];
      AlphaCodes(b0, b1, codes);
      if (ChooseAlpha(alpha, codes, six) < eight) {
        a0 = b0, a1 = b1;
        std::copy(six, six + 16, index);
      }
    }
  }
  out[0] = static_cast<unsigned char>(a0);
  out[1] = static_cast<unsigned char>(a1);
  std::uint64_t bits = 0;
  for (int i = 15; i >= 0; --i) bits = (bits << 3) | static_cast<std::uint64_t>(index[i]);
  for (int k = 0; k < 6; ++k) out[2 + k] = static_cast<unsigned char>((bits >> (8 * k)) & 0xFF);
}

// DXT1: an empty block when no pixel is opaque, else three or four colours.
void AddDxt1(const unsigned char* rgba, unsigned char* out, ColourQueue<false>& four,
             ColourQueue<true>& three) {
  bool transparent = false;
  bool opaque = false;
  for (int i = 0; i < 16; ++i) {
    transparent = transparent || rgba[4 * i + 3] < 128;
    opaque = opaque || rgba[4 * i + 3] >= 128;
  }
  if (!opaque) {
    const unsigned char clear[kDxt1BlockBytes] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(out, clear, sizeof clear);
  } else if (transparent) {
    three.Add(rgba, out);
  } else {
    four.Add(rgba, out);
  }
}

}  // namespace

void EncodeDxt1Block(const unsigned char* rgba, unsigned char* out) {
  ColourQueue<false> four(true);
  ColourQueue<true> three;
  AddDxt1(rgba, out, four, three);
}

void EncodeDxt5Block(const unsigned char* rgba, unsigned char* out) {
  EncodeAlpha(rgba, out);
  ColourQueue<false> four;
  four.Add(rgba, out + 8);
}

std::size_t CompressedSize(int width, int height, bool dxt1) {
  return static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4) *
         static_cast<std::size_t>(dxt1 ? kDxt1BlockBytes : kDxt5BlockBytes);
}

// Compiled twice, for AVX2 and for any x86-64, everything it calls inlined: the machine picks.
// The choice is an ifunc resolved while the program is loaded, before a sanitizer's runtime has
// started, so sanitized builds keep the one plain version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default"), flatten))
#endif
void CompressImage(const unsigned char* rgba, int width, int height, bool dxt1,
                   unsigned char* out) {
  const int blockBytes = dxt1 ? kDxt1BlockBytes : kDxt5BlockBytes;
  ColourQueue<false> four(dxt1);
  ColourQueue<true> three;
  unsigned char block[64];
  for (int by = 0; by < height; by += 4) {
    for (int bx = 0; bx < width; bx += 4) {
      for (int y = 0; y < 4; ++y) {
        const std::size_t row = static_cast<std::size_t>(std::min(by + y, height - 1)) * width;
        if (bx + 4 <= width) {
          std::memcpy(block + 16 * y, rgba + (row + bx) * 4, 16);
          continue;
        }
        for (int x = 0; x < 4; ++x) {
          std::memcpy(block + 16 * y + 4 * x, rgba + (row + std::min(bx + x, width - 1)) * 4, 4);
        }
      }
      if (dxt1) {
        AddDxt1(block, out, four, three);
      } else {
        EncodeAlpha(block, out);
        four.Add(block, out + 8);
      }
      out += blockBytes;
    }
  }
}

}  // namespace veltrana
