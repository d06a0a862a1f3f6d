#include "imagery/package_render.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <squish.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <thread>

#include "base/errors.h"
#include "base/geo_math.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "dsflib/converter_files.h"
#include "dsflib/geometry_walk.h"
#include "imagery/image_sources.h"
#include "imagery/image_warp.h"
#include "imagery/preview_svg.h"
#include "model/run.h"
#include "output/scenery_folders.h"
#include "output/terrain_files.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

// Rows are drawn in bands of this many; band b falls to worker b mod workers.
constexpr int kBandRows = 16;
// A pixel's centre on a triangle's edge belongs to it: shared edges leave no seam.
constexpr double kEdgeTolerance = 1e-9;

std::string Whole(double value) {
  return FormatNumber(value, 1, 0);
}

// What a triangle wears.
struct Material {
  enum class Kind { kTexture, kGround, kMissing } kind = Kind::kGround;
  int texture = -1;  // kTexture: the slot
  unsigned char grey = 0;
  // The extent of its triangles in picture pixels and in texture coordinates, from which the
  // texture's reduction is chosen.
  double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
  double sMin = 1e300, sMax = -1e300, tMin = 1e300, tMax = -1e300;
};

// One texture file, decoded and reduced to about the size at which the picture shows it.
struct TextureSlot {
  std::string path;
  std::string namedBy;  // the .ter or .pol file
  RgbaImage image;      // empty when missing or unreadable
  std::string problem;
};

// One triangle in picture pixels with its texture coordinates.
struct Triangle {
  float x[3];
  float y[3];
  float s[3];
  float t[3];
  std::uint32_t material;
};

// Everything the picture draws, in drawing order.
class Scene {
 public:
  explicit Scene(const RenderFrame& frame) : frame_(frame) {}

  // The material of a texture file (named by a .ter or .pol file), made once per path.
  std::uint32_t TextureMaterial(const std::string& path, const std::string& namedBy) {
    const std::string key = "T" + path;
    const auto found = byKey_.find(key);
    if (found != byKey_.end()) return found->second;
    Material m;
    m.kind = Material::Kind::kTexture;
    m.texture = static_cast<int>(textures.size());
    textures.push_back({path, namedBy, {}, {}});
    return Add(key, m);
  }
  // The material of terrain that is not the package's own.
  std::uint32_t GroundMaterial(const std::string& name) {
    const std::string key = "G" + name;
    const auto found = byKey_.find(key);
    if (found != byKey_.end()) return found->second;
    Material m;
    m.grey = GroundShade(name);
    return Add(key, m);
  }
  // The material of the package's own terrain whose texture cannot be had at all; `why` is said
  // once.
  std::uint32_t MissingMaterial(const std::string& why) {
    const std::string key = "M" + why;
    const auto found = byKey_.find(key);
    if (found != byKey_.end()) return found->second;
    Material m;
    m.kind = Material::Kind::kMissing;
    problems.push_back(why);
    return Add(key, m);
  }

  // Adds the triangle when a pixel centre may lie on it; true when added.
  bool AddTriangle(const double (&lon)[3], const double (&lat)[3], const double (&s)[3],
                   const double (&t)[3], std::uint32_t material) {
    Triangle tri;
    double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
    for (int k = 0; k < 3; ++k) {
      const double x = frame_.X(lon[k]);
      const double y = frame_.Y(lat[k]);
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
      tri.x[k] = static_cast<float>(x);
      tri.y[k] = static_cast<float>(y);
      tri.s[k] = static_cast<float>(s[k]);
      tri.t[k] = static_cast<float>(t[k]);
    }
    // The pixel centres i + 0.5 within the box: none, and the triangle cannot show.
    if (std::ceil(xMin - 0.5) > std::floor(xMax - 0.5) ||
        std::ceil(yMin - 0.5) > std::floor(yMax - 0.5))
      return false;
    if (xMax < 0.0 || yMax < 0.0 || xMin > frame_.width || yMin > frame_.height) return false;
    tri.material = material;
    Material& m = materials[material];
    if (m.kind == Material::Kind::kTexture) {
      m.xMin = std::min(m.xMin, xMin);
      m.xMax = std::max(m.xMax, xMax);
      m.yMin = std::min(m.yMin, yMin);
      m.yMax = std::max(m.yMax, yMax);
      for (int k = 0; k < 3; ++k) {
        m.sMin = std::min(m.sMin, s[k]);
        m.sMax = std::max(m.sMax, s[k]);
        m.tMin = std::min(m.tMin, t[k]);
        m.tMax = std::max(m.tMax, t[k]);
      }
    }
    triangles.push_back(tri);
    return true;
  }

  std::vector<Material> materials;
  std::vector<TextureSlot> textures;
  std::vector<Triangle> triangles;
  std::vector<std::string> problems;  // terrain or polygon files that name no usable texture

 private:
  std::uint32_t Add(const std::string& key, const Material& m) {
    const auto index = static_cast<std::uint32_t>(materials.size());
    materials.push_back(m);
    byKey_[key] = index;
    return index;
  }

  const RenderFrame& frame_;
  std::map<std::string, std::uint32_t> byKey_;
};

// The path of a texture that a line of a .ter or .pol file names, relative to that file.
std::string TexturePathIn(const std::string& filePath, const std::vector<std::string>& keywords) {
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(filePath));
  for (const std::string& keyword : keywords) {
    for (const std::string& line : lines) {
      if (line.rfind(keyword + " ", 0) != 0 && line.rfind(keyword + "\t", 0) != 0) continue;
      std::string name = line.substr(keyword.size() + 1);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
        name.pop_back();
      while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
      const std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
      return (folder / NativeSeparators(name)).lexically_normal().string();
    }
  }
  return {};
}

// The material of a definition (terrain or polygon) of the package's DSF: the package's own
// file with a texture, or ground when the package holds no such file and the job did not name
// it. `ownNames` are the definitions the job's images give.
std::uint32_t DefinitionMaterial(Scene& scene, const std::string& package, const std::string& def,
                                 const std::vector<std::string>& keywords,
                                 const std::map<std::string, int>& ownNames) {
  const std::string path = JoinPath({package, def});
  if (!IsRegularFile(path)) {
    if (ownNames.count(def) == 0) return scene.GroundMaterial(def);
    return scene.MissingMaterial("File missing: " + path);
  }
  std::string texture;
  try {
    texture = TexturePathIn(path, keywords);
  } catch (const std::exception& e) {
    return scene.MissingMaterial("File unreadable: " + std::string(e.what()));
  }
  if (texture.empty()) {
    return scene.MissingMaterial("No " + keywords.front() + " line in " + path);
  }
  return scene.TextureMaterial(texture, path);
}

// The definitions the package's files have for the job's images: terrain/<name>.ter or
// polygons/<name>.pol, as the writers name them.
std::map<std::string, int> OwnDefinitions(const Run& run, const char* folder, const char* ext) {
  std::map<std::string, int> names;
  const ImageGrid& g = run.grid;
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      names[std::string(folder) + "/" + run.job.Scenery + "_" + Whole(c + g.XImageStart) + "_" +
            Whole(r + g.YImageStart) + ext] = r * g.LonImages + c;
    }
  }
  return names;
}

// The terrain patches of a DSF: the package's own through their .ter files (when `package` is
// given) or all as ground.
class PatchCollector : public dsflib::GeometryVisitor {
 public:
  PatchCollector(Scene& scene, const dsflib::DsfFile& dsf, const std::string& package,
                 const std::map<std::string, int>& own)
      : scene_(scene), dsf_(dsf), package_(package), own_(own) {}

  void BeginPatch(std::uint32_t def, float, float, std::uint32_t, unsigned depth) override {
    const std::string& name = def < dsf_.terrainDefs.size() ? dsf_.terrainDefs[def] : kUnknown;
    const auto found = cache_.find(name);
    if (found != cache_.end()) {
      material_ = found->second;
    } else {
      material_ = package_.empty() ? scene_.GroundMaterial(name)
                                   : DefinitionMaterial(scene_, package_, name,
                                                        {"BASE_TEX_NOWRAP", "BASE_TEX"}, own_);
      cache_[name] = material_;
    }
    // Method 1's vertices: lon, lat, elevation, normal x, normal z, S, T.
    hasSt_ = depth >= 7;
  }
  void BeginPrimitive(int type) override {
    type_ = type;
    points_.clear();
  }
  void PatchVertex(const double* point, unsigned, std::uint32_t) override {
    points_.push_back({point[0], point[1], hasSt_ ? point[5] : 0.0, hasSt_ ? point[6] : 0.0});
  }
  void EndPrimitive() override {
    const std::size_t n = points_.size();
    if (type_ == 0) {
      for (std::size_t k = 0; k + 2 < n; k += 3) Add(k, k + 1, k + 2);
    } else {
      // A strip's k-th triangle is k, k+1, k+2; a fan's is 0, k+1, k+2.
      for (std::size_t k = 0; k + 2 < n; ++k) Add(type_ == 2 ? 0 : k, k + 1, k + 2);
    }
  }

  std::size_t ownTriangles = 0;
  std::size_t groundTriangles = 0;

 private:
  struct Point {
    double lon, lat, s, t;
  };
  void Add(std::size_t a, std::size_t b, std::size_t c) {
    const Point* p[3] = {&points_[a], &points_[b], &points_[c]};
    const double lon[3] = {p[0]->lon, p[1]->lon, p[2]->lon};
    const double lat[3] = {p[0]->lat, p[1]->lat, p[2]->lat};
    const double s[3] = {p[0]->s, p[1]->s, p[2]->s};
    const double t[3] = {p[0]->t, p[1]->t, p[2]->t};
    if (!scene_.AddTriangle(lon, lat, s, t, material_)) return;
    ++(scene_.materials[material_].kind == Material::Kind::kGround ? groundTriangles
                                                                   : ownTriangles);
  }

  static inline const std::string kUnknown = "(no such terrain definition)";
  Scene& scene_;
  const dsflib::DsfFile& dsf_;
  const std::string package_;
  const std::map<std::string, int>& own_;
  std::map<std::string, std::uint32_t> cache_;
  std::uint32_t material_ = 0;
  bool hasSt_ = false;
  int type_ = 0;
  std::vector<Point> points_;
};

// The draped polygons of an overlay DSF through their .pol files: each winding, with S and T
// per point, cut into a fan from its first point (the package's polygons are rectangles).
class PolygonCollector : public dsflib::GeometryVisitor {
 public:
  PolygonCollector(Scene& scene, const dsflib::DsfFile& dsf, const std::string& package,
                   const std::map<std::string, int>& own)
      : scene_(scene), dsf_(dsf), package_(package), own_(own) {}

  void BeginPolygon(std::uint32_t def, std::uint32_t, unsigned depth) override {
    const std::string& name = def < dsf_.polygonDefs.size() ? dsf_.polygonDefs[def] : kUnknown;
    const auto found = cache_.find(name);
    if (found != cache_.end()) {
      material_ = found->second;
    } else {
      material_ = DefinitionMaterial(scene_, package_, name, {"TEXTURE_NOWRAP", "TEXTURE"}, own_);
      cache_[name] = material_;
    }
    hasSt_ = depth >= 4;
    ++polygons;
  }
  void BeginWinding() override { points_.clear(); }
  void PolygonPoint(const double* point, unsigned) override {
    points_.push_back({point[0], point[1], hasSt_ ? point[2] : 0.0, hasSt_ ? point[3] : 0.0});
  }
  void EndWinding() override {
    std::size_t n = points_.size();
    if (n > 1 && points_.front().lon == points_.back().lon &&
        points_.front().lat == points_.back().lat)
      --n;
    for (std::size_t k = 1; k + 1 < n; ++k) {
      const Point* p[3] = {&points_[0], &points_[k], &points_[k + 1]};
      const double lon[3] = {p[0]->lon, p[1]->lon, p[2]->lon};
      const double lat[3] = {p[0]->lat, p[1]->lat, p[2]->lat};
      const double s[3] = {p[0]->s, p[1]->s, p[2]->s};
      const double t[3] = {p[0]->t, p[1]->t, p[2]->t};
      scene_.AddTriangle(lon, lat, s, t, material_);
    }
  }

  std::size_t polygons = 0;

 private:
  struct Point {
    double lon, lat, s, t;
  };
  static inline const std::string kUnknown = "(no such polygon definition)";
  Scene& scene_;
  const dsflib::DsfFile& dsf_;
  const std::string package_;
  const std::map<std::string, int>& own_;
  std::map<std::string, std::uint32_t> cache_;
  std::uint32_t material_ = 0;
  bool hasSt_ = false;
  std::vector<Point> points_;
};

// The top level of a DDS (DXT1, DXT3 or DXT5), row 0 its first stored row: the image's top.
RgbaImage DecodeDds(const std::string& bytes) {
  auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
    return v;
  };
  if (bytes.size() < 128 || bytes.compare(0, 4, "DDS ") != 0) throw IoError("not a DDS file");
  const int height = static_cast<int>(word(12));
  const int width = static_cast<int>(word(16));
  const std::uint32_t fourCc = word(84);
  int flags = 0;
  if (fourCc == 0x31545844) flags = squish::kDxt1;
  if (fourCc == 0x33545844) flags = squish::kDxt3;
  if (fourCc == 0x35545844) flags = squish::kDxt5;
  if (flags == 0) throw IoError("a DDS of a format other than DXT1, DXT3 or DXT5");
  if (width <= 0 || height <= 0 || width > 65536 || height > 65536)
    throw IoError("a DDS of " + Whole(width) + " x " + Whole(height) + " pixels");
  const auto need = static_cast<std::size_t>(squish::GetStorageRequirements(width, height, flags));
  if (bytes.size() < 128 + need) throw IoError("the DDS file is cut short");
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  squish::DecompressImage(image.pixels.data(), width, height, bytes.data() + 128, flags);
  return image;
}

// Any other image through GDAL (PNG, ...), row 0 its top row.
RgbaImage DecodeWithGdal(const std::string& path) {
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ds) throw IoError(CPLGetLastErrorMsg());
  RgbaImage image;
  image.width = ds->GetRasterXSize();
  image.height = ds->GetRasterYSize();
  const int bands = ds->GetRasterCount();
  if (bands < 1) throw IoError("no bands");
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 4, 255);
  // Grey repeats its band; grey and alpha puts band 2 in alpha.
  int map[4] = {1, 1, 1, 0};
  int count = 3;
  if (bands == 2) map[3] = 2, count = 4;
  if (bands >= 3) map[1] = 2, map[2] = 3;
  if (bands >= 4) map[3] = 4, count = 4;
  for (int k = 0; k < count; ++k) {
    if (ds->GetRasterBand(map[k])->RasterIO(
            GF_Read, 0, 0, image.width, image.height, image.pixels.data() + k, image.width,
            image.height, GDT_Byte, 4, static_cast<GSpacing>(image.width) * 4, nullptr) != CE_None)
      throw IoError(CPLGetLastErrorMsg());
  }
  return image;
}

// Each pixel the average of a factor × factor block (smaller at the right and bottom edges).
RgbaImage Reduced(const RgbaImage& in, int factor) {
  if (factor <= 1) return in;
  RgbaImage out;
  out.width = (in.width + factor - 1) / factor;
  out.height = (in.height + factor - 1) / factor;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  std::vector<unsigned> sums(static_cast<std::size_t>(out.width) * 4);
  for (int oy = 0; oy < out.height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int y0 = oy * factor;
    const int y1 = std::min(in.height, y0 + factor);
    for (int y = y0; y < y1; ++y) {
      const unsigned char* row = &in.pixels[static_cast<std::size_t>(y) * in.width * 4];
      for (int x = 0; x < in.width; ++x) {
        unsigned* sum = &sums[static_cast<std::size_t>(x / factor) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += row[x * 4 + c];
      }
    }
    for (int ox = 0; ox < out.width; ++ox) {
      const unsigned n =
          static_cast<unsigned>((std::min(in.width, (ox + 1) * factor) - ox * factor) * (y1 - y0));
      unsigned char* q = &out.pixels[(static_cast<std::size_t>(oy) * out.width + ox) * 4];
      for (int c = 0; c < 4; ++c) {
        q[c] = static_cast<unsigned char>((sums[static_cast<std::size_t>(ox) * 4 + c] + n / 2) / n);
      }
    }
  }
  return out;
}

// How many texture pixels fall on one picture pixel where the material is drawn, rounded down.
int ReductionFactor(const Material& m, const RgbaImage& texture) {
  const double sSpan = m.sMax - m.sMin;
  const double tSpan = m.tMax - m.tMin;
  const double xSpan = m.xMax - m.xMin;
  const double ySpan = m.yMax - m.yMin;
  if (!(sSpan > 0 && tSpan > 0 && xSpan > 0 && ySpan > 0)) return 1;
  const double across = texture.width * sSpan / xSpan;
  const double down = texture.height * tSpan / ySpan;
  return std::max(1, static_cast<int>(std::floor(std::min(across, down))));
}

void LoadTextures(Scene& scene, int workers) {
  std::vector<int> materialOf(scene.textures.size(), -1);
  for (std::size_t k = 0; k < scene.materials.size(); ++k) {
    if (scene.materials[k].texture >= 0) {
      materialOf[static_cast<std::size_t>(scene.materials[k].texture)] = static_cast<int>(k);
    }
  }
  const int count = std::max(1, std::min(workers, static_cast<int>(scene.textures.size())));
  RunWorkers(count, [&](int w, int n) {
    for (std::size_t k = static_cast<std::size_t>(w); k < scene.textures.size();
         k += static_cast<std::size_t>(n)) {
      TextureSlot& slot = scene.textures[k];
      try {
        if (!IsRegularFile(slot.path)) {
          slot.problem = "missing";
          continue;
        }
        const std::string bytes = ReadWholeFile(slot.path);
        RgbaImage full =
            bytes.compare(0, 4, "DDS ") == 0 ? DecodeDds(bytes) : DecodeWithGdal(slot.path);
        const Material& m = scene.materials[static_cast<std::size_t>(materialOf[k])];
        slot.image = Reduced(full, ReductionFactor(m, full));
      } catch (const std::exception& e) {
        slot.problem = std::string("unreadable (") + e.what() + ")";
        slot.image = RgbaImage();
      }
    }
  });
}

// The texture's colour at (s, t), bilinear, clamped at the edges (the package's textures do not
// wrap). T = 1 is the image's top row, as X-Plane maps it.
void Sample(const RgbaImage& tex, double s, double t, double (&rgba)[4]) {
  const double u = s * tex.width - 0.5;
  const double v = (1.0 - t) * tex.height - 0.5;
  const double fu = std::floor(u);
  const double fv = std::floor(v);
  const double au = u - fu;
  const double av = v - fv;
  const auto clampX = [&](double x) {
    return static_cast<std::size_t>(std::clamp(static_cast<int>(x), 0, tex.width - 1));
  };
  const auto clampY = [&](double y) {
    return static_cast<std::size_t>(std::clamp(static_cast<int>(y), 0, tex.height - 1));
  };
  const std::size_t x0 = clampX(fu), x1 = clampX(fu + 1), y0 = clampY(fv), y1 = clampY(fv + 1);
  const std::size_t w = static_cast<std::size_t>(tex.width);
  const unsigned char* p00 = &tex.pixels[(y0 * w + x0) * 4];
  const unsigned char* p10 = &tex.pixels[(y0 * w + x1) * 4];
  const unsigned char* p01 = &tex.pixels[(y1 * w + x0) * 4];
  const unsigned char* p11 = &tex.pixels[(y1 * w + x1) * 4];
  for (int c = 0; c < 4; ++c) {
    rgba[c] = (p00[c] * (1 - au) + p10[c] * au) * (1 - av) + (p01[c] * (1 - au) + p11[c] * au) * av;
  }
}

// Draws the triangles of band rows [y0, y1) in scene order.
void DrawBand(const Scene& scene, const std::vector<std::uint32_t>& list, int y0, int y1,
              RgbaImage& image, std::vector<unsigned char>& own) {
  for (const std::uint32_t index : list) {
    const Triangle& tri = scene.triangles[index];
    const Material& m = scene.materials[tri.material];
    const TextureSlot* slot = m.kind == Material::Kind::kTexture
                                  ? &scene.textures[static_cast<std::size_t>(m.texture)]
                                  : nullptr;
    const bool missing =
        m.kind == Material::Kind::kMissing || (slot != nullptr && slot->image.pixels.empty());
    const double ax = tri.x[0], ay = tri.y[0], bx = tri.x[1], by = tri.y[1], cx = tri.x[2],
                 cy = tri.y[2];
    const double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area == 0.0) continue;
    const double xMin = std::min({ax, bx, cx}), xMax = std::max({ax, bx, cx});
    const double yMin = std::min({ay, by, cy}), yMax = std::max({ay, by, cy});
    const int i0 = std::max(0, static_cast<int>(std::ceil(xMin - 0.5)));
    const int i1 = std::min(image.width - 1, static_cast<int>(std::floor(xMax - 0.5)));
    const int j0 = std::max(y0, static_cast<int>(std::ceil(yMin - 0.5)));
    const int j1 = std::min(y1 - 1, static_cast<int>(std::floor(yMax - 0.5)));
    for (int j = j0; j <= j1; ++j) {
      const double py = j + 0.5;
      for (int i = i0; i <= i1; ++i) {
        const double px = i + 0.5;
        // Barycentric weights of a, b and c.
        const double wa = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area;
        const double wb = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area;
        const double wc = 1.0 - wa - wb;
        if (wa < -kEdgeTolerance || wb < -kEdgeTolerance || wc < -kEdgeTolerance) continue;
        const std::size_t at = static_cast<std::size_t>(j) * image.width + i;
        unsigned char* q = &image.pixels[at * 4];
        own[at] = slot != nullptr || missing ? 1 : 0;
        if (missing) {
          std::copy(kMissingTexture, kMissingTexture + 3, q);
        } else if (slot == nullptr) {
          q[0] = q[1] = q[2] = m.grey;
        } else {
          double rgba[4];
          Sample(slot->image, wa * tri.s[0] + wb * tri.s[1] + wc * tri.s[2],
                 wa * tri.t[0] + wb * tri.t[1] + wc * tri.t[2], rgba);
          const double a = rgba[3] / 255.0;
          for (int c = 0; c < 3; ++c) {
            q[c] = static_cast<unsigned char>(std::lround(rgba[c] * a + q[c] * (1.0 - a)));
          }
        }
      }
    }
  }
}

void Draw(const Scene& scene, RgbaImage& image, std::vector<unsigned char>& own, int workers) {
  const int bands = (image.height + kBandRows - 1) / kBandRows;
  // Each band's triangles, in scene order.
  std::vector<std::vector<std::uint32_t>> lists(static_cast<std::size_t>(bands));
  for (std::size_t k = 0; k < scene.triangles.size(); ++k) {
    const Triangle& t = scene.triangles[k];
    const double yMin = std::min({t.y[0], t.y[1], t.y[2]});
    const double yMax = std::max({t.y[0], t.y[1], t.y[2]});
    const int j0 = std::max(0, static_cast<int>(std::ceil(yMin - 0.5)));
    const int j1 = std::min(image.height - 1, static_cast<int>(std::floor(yMax - 0.5)));
    for (int b = j0 / kBandRows; j0 <= j1 && b <= j1 / kBandRows; ++b) {
      lists[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(k));
    }
  }
  RunWorkers(std::max(1, std::min(workers, bands)), [&](int w, int n) {
    for (int b = w; b < bands; b += n) {
      DrawBand(scene, lists[static_cast<std::size_t>(b)], b * kBandRows,
               std::min(image.height, (b + 1) * kBandRows), image, own);
    }
  });
}

std::string DsfPathOf(const Run& run, const DsfTile& tile) {
  return NewDsfPath(run, tile);
}

std::string Count(std::size_t n) {
  return Whole(static_cast<double>(n));
}

// Method 1: each tile's package DSF, its own patches textured and the rest as ground.
void CollectNewMesh(const Run& run, Scene& scene, std::vector<std::string>& lines) {
  const std::string package = SceneryFolder(run);
  const std::map<std::string, int> own = OwnDefinitions(run, "terrain", ".ter");
  for (const DsfTile& tile : run.tiles) {
    const std::string path = DsfPathOf(run, tile);
    if (!IsRegularFile(path)) {
      lines.push_back(tile.TileFileName + ": no package DSF (" + path + "), nothing drawn");
      continue;
    }
    try {
      const dsflib::DsfFile dsf = dsflib::ReadDsfBytes(ReadWholeFile(path), path);
      PatchCollector collector(scene, dsf, package, own);
      dsflib::WalkGeometry(dsf, collector);
      lines.push_back(tile.TileFileName + ": " + Count(collector.ownTriangles) +
                      " triangles of the package's terrain and " +
                      Count(collector.groundTriangles) + " of other terrain drawn");
    } catch (const std::exception& e) {
      lines.push_back(tile.TileFileName + ": the package DSF cannot be read (" + e.what() +
                      "), nothing more drawn");
    }
  }
}

// Method 2: the source DSFs' terrain as ground, then the overlay DSFs' draped polygons over it.
void CollectDrapedPolygons(const Run& run, Scene& scene, std::vector<std::string>& lines) {
  const std::string package = SceneryFolder(run);
  const std::map<std::string, int> own = OwnDefinitions(run, "polygons", ".pol");
  const std::map<std::string, int> none;
  std::vector<std::string> ground(run.tiles.size());
  for (std::size_t k = 0; k < run.tiles.size(); ++k) {
    const DsfTile& tile = run.tiles[k];
    try {
      const dsflib::DsfFile dsf = dsflib::ReadDsfBytes(ReadWholeFile(tile.DsfPath), tile.DsfPath);
      PatchCollector collector(scene, dsf, std::string(), none);
      dsflib::WalkGeometry(dsf, collector);
      ground[k] = Count(collector.groundTriangles) + " triangles of the source terrain beneath";
    } catch (const std::exception& e) {
      ground[k] = std::string("the source terrain not drawn (") + e.what() + ")";
    }
  }
  for (std::size_t k = 0; k < run.tiles.size(); ++k) {
    const DsfTile& tile = run.tiles[k];
    const std::string path = DsfPathOf(run, tile);
    if (!IsRegularFile(path)) {
      lines.push_back(tile.TileFileName + ": no package DSF (" + path + "), " + ground[k]);
      continue;
    }
    try {
      const dsflib::DsfFile dsf = dsflib::ReadDsfBytes(ReadWholeFile(path), path);
      PolygonCollector collector(scene, dsf, package, own);
      dsflib::WalkGeometry(dsf, collector);
      lines.push_back(tile.TileFileName + ": " + Count(collector.polygons) +
                      " draped polygons drawn over " + ground[k]);
    } catch (const std::exception& e) {
      lines.push_back(tile.TileFileName + ": the package DSF cannot be read (" + e.what() + "), " +
                      ground[k]);
    }
  }
}

double Brightness(const unsigned char* p) {
  return (299.0 * p[0] + 587.0 * p[1] + 114.0 * p[2]) / 1000.0;
}

std::string Two(double v) {
  return FormatNumber(v, 1, 2);
}

}  // namespace

RenderFrame MakeRenderFrame(const Rect& area, int longSide) {
  longSide = std::max(longSide, 2);
  const double midLat = (area.south + area.north) / 2;
  const double shrink = std::max(std::cos(Rad(midLat)), 1e-6);
  // Extents in degrees of latitude, the ground's own measure north-south.
  const double across = std::max((area.east - area.west) * shrink, 1e-9);
  const double down = std::max(area.north - area.south, 1e-9);
  const double margin = kRenderMargin * std::max(across, down);
  const double pixel = (std::max(across, down) + 2 * margin) / longSide;
  RenderFrame f;
  f.pixelLat = pixel;
  f.pixelLon = pixel / shrink;
  f.width = across >= down
                ? longSide
                : std::max(1, static_cast<int>(std::ceil((across + 2 * margin) / pixel - 1e-9)));
  f.height = down > across
                 ? longSide
                 : std::max(1, static_cast<int>(std::ceil((down + 2 * margin) / pixel - 1e-9)));
  // The area in the middle of the picture.
  f.west = (area.west + area.east) / 2 - f.width * f.pixelLon / 2;
  f.north = midLat + f.height * f.pixelLat / 2;
  return f;
}

std::string WorldFileText(const RenderFrame& f) {
  const auto n = [](double v) { return FormatNumber(v, 1, 12); };
  return n(f.pixelLon) + "\r\n0\r\n0\r\n" + n(-f.pixelLat) + "\r\n" + n(f.west + f.pixelLon / 2) +
         "\r\n" + n(f.north - f.pixelLat / 2) + "\r\n";
}

unsigned char GroundShade(const std::string& name) {
  std::string lower;
  for (const char ch : name)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower.find("water") != std::string::npos) return 72;
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char ch : name) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 16777619u;
  }
  return static_cast<unsigned char>(112 + hash % 97);  // 112 to 208
}

PackagePicture RenderPackage(const Run& run, int longSide, int workers) {
  const GdalSession gdal;
  PackagePicture picture;
  picture.frame = MakeRenderFrame(run.grid.Area(), longSide);
  Scene scene(picture.frame);
  if (run.job.Method == PlacementMethod::DrapedPoly) {
    CollectDrapedPolygons(run, scene, picture.lines);
  } else {
    CollectNewMesh(run, scene, picture.lines);
  }
  LoadTextures(scene, workers);
  for (const std::string& problem : scene.problems) {
    picture.lines.push_back(problem + ": drawn in magenta");
  }
  for (const TextureSlot& slot : scene.textures) {
    if (slot.problem.empty()) continue;
    picture.lines.push_back("Texture " + slot.problem + ": " + slot.path + " (named by " +
                            slot.namedBy + "), drawn in magenta");
    picture.missingTextures.push_back(slot.path);
  }
  RgbaImage& image = picture.image;
  image.width = picture.frame.width;
  image.height = picture.frame.height;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t k = 0; k < image.pixels.size(); k += 4) {
    std::copy(kBackground, kBackground + 3, &image.pixels[k]);
    image.pixels[k + 3] = 255;
  }
  picture.own.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  Draw(scene, image, picture.own, workers);
  return picture;
}

std::string EncodePng(const RgbaImage& image) {
  const GdalSession gdal;
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
  if (mem == nullptr || png == nullptr) throw IoError("GDAL has no PNG driver");
  GDALDatasetUniquePtr ds(mem->Create("", image.width, image.height, 3, GDT_Byte, nullptr));
  int bandMap[3] = {1, 2, 3};
  if (ds->RasterIO(GF_Write, 0, 0, image.width, image.height,
                   const_cast<unsigned char*>(image.pixels.data()), image.width, image.height,
                   GDT_Byte, 3, bandMap, 4, static_cast<GSpacing>(image.width) * 4, 1,
                   nullptr) != CE_None)
    throw IoError(std::string("Cannot encode the picture: ") + CPLGetLastErrorMsg());
  // A name of this call's own in GDAL's memory files.
  static std::atomic<unsigned> serial{0};
  const std::string name = "/vsimem/veltrana-picture-" + Whole(serial++) + ".png";
  GDALDatasetUniquePtr(png->CreateCopy(name.c_str(), ds.get(), FALSE, nullptr, nullptr, nullptr));
  vsi_l_offset length = 0;
  GByte* data = VSIGetMemFileBuffer(name.c_str(), &length, FALSE);
  std::string bytes;
  if (data != nullptr) bytes.assign(reinterpret_cast<const char*>(data), length);
  VSIUnlink(name.c_str());
  if (bytes.empty())
    throw IoError(std::string("Cannot encode the picture: ") + CPLGetLastErrorMsg());
  return bytes;
}

void WritePackagePicture(const PackagePicture& picture, const std::string& pngPath) {
  const std::string bytes = EncodePng(picture.image);
  const std::string worldPath = std::filesystem::path(pngPath).replace_extension(".pgw").string();
  TextFileWriter png(pngPath);
  png.WriteRaw(bytes);
  png.Commit();
  TextFileWriter world(worldPath);
  world.WriteRaw(WorldFileText(picture.frame));
  world.Commit();
}

RgbaImage WarpPhotos(const std::vector<std::string>& sources, const RenderFrame& frame) {
  const GdalSession gdal;
  std::vector<SourceInfo> described;
  described.reserve(sources.size());
  for (const std::string& path : sources) described.push_back(DescribeSource(path));
  std::vector<const SourceInfo*> pointers;
  for (const SourceInfo& s : described) pointers.push_back(&s);
  const std::atomic<bool> noCancel{false};
  return *WarpImage(pointers, frame.Bounds(), frame.width, frame.height, noCancel);
}

std::vector<ImageAgreement> CompareWithPhotos(const Run& run, const PackagePicture& rendered,
                                              const RgbaImage& photos) {
  const RenderFrame& frame = rendered.frame;
  const RgbaImage& picture = rendered.image;
  std::vector<ImageAgreement> result;
  const ImageGrid& g = run.grid;
  const double textureSize =
      run.flags.SingleImageDebugMode ? 2048.0 : ParseNumber(std::string(ImageSizeText(run.job)));
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      ImageAgreement a;
      a.label = Whole(c + g.XImageStart) + "," + Whole(r + g.YImageStart);
      a.name = ImageFileName(run, c, r);
      const Rect b = ImageBounds(g, c, r);
      // The pixels whose centres lie inside the image.
      const int i0 = std::max(0, static_cast<int>(std::ceil(frame.X(b.west) - 0.5)));
      const int i1 = std::min(frame.width - 1, static_cast<int>(std::floor(frame.X(b.east) - 0.5)));
      const int j0 = std::max(0, static_cast<int>(std::ceil(frame.Y(b.north) - 0.5)));
      const int j1 =
          std::min(frame.height - 1, static_cast<int>(std::floor(frame.Y(b.south) - 0.5)));
      // Both pictures are compared in blocks of about two texture pixels: the texture cannot
      // hold detail finer than its pixels, which the photos warped at the picture's own pixels
      // still show.
      const double texelPixels =
          std::max(frame.X(b.east) - frame.X(b.west), frame.Y(b.south) - frame.Y(b.north)) /
          textureSize;
      const int k = std::max(1, static_cast<int>(std::ceil(2 * texelPixels - 1e-9)));
      double n = 0, sp = 0, sq = 0, spp = 0, sqq = 0, spq = 0;
      long long footprint = 0;
      long long photographed = 0;
      long long owned = 0;
      for (int bj = j0; bj <= j1; bj += k) {
        for (int bi = i0; bi <= i1; bi += k) {
          double p = 0, q = 0;
          int whole = 0;
          int count = 0;
          for (int j = bj; j <= std::min(j1, bj + k - 1); ++j) {
            for (int i = bi; i <= std::min(i1, bi + k - 1); ++i) {
              ++footprint;
              ++count;
              const std::size_t at = (static_cast<std::size_t>(j) * frame.width + i) * 4;
              if (photos.pixels[at + 3] != 255) continue;
              ++photographed;
              if (rendered.own[at / 4] == 0) continue;
              ++owned;
              ++whole;
              p += Brightness(&picture.pixels[at]);
              q += Brightness(&photos.pixels[at]);
            }
          }
          // Only blocks wholly of photographed own terrain.
          if (whole != count) continue;
          p /= count;
          q /= count;
          n += 1;
          sp += p;
          sq += q;
          spp += p * p;
          sqq += q * q;
          spq += p * q;
        }
      }
      const auto share = [&](double part) {
        return Whole(footprint > 0 ? std::floor(100.0 * part / static_cast<double>(footprint)) : 0);
      };
      if (footprint < 16 || photographed < footprint / 2) {
        a.skipped = true;
        a.why = "the photos cover " + share(static_cast<double>(photographed)) + " % of it";
      } else if (owned < footprint / 10 || n < 16) {
        a.skipped = true;
        a.why =
            "the package's own terrain covers " + share(static_cast<double>(owned)) + " % of it";
      } else {
        const double varP = spp - sp * sp / n;
        const double varQ = sqq - sq * sq / n;
        if (varQ <= 1e-6 * n) {
          a.skipped = true;
          a.why = "the photos are of one brightness there";
        } else {
          a.agreement = varP <= 1e-6 * n ? 0.0 : (spq - sp * sq / n) / std::sqrt(varP * varQ);
        }
      }
      result.push_back(a);
    }
  }
  return result;
}

PhotoCheckReport PhotoCheckLines(const std::vector<ImageAgreement>& images) {
  PhotoCheckReport report;
  const ImageAgreement* lowest = nullptr;
  std::vector<const ImageAgreement*> failing;
  for (const ImageAgreement& a : images) {
    if (a.skipped) {
      report.lines.push_back("Image " + a.label + " (" + a.name + "): skipped, " + a.why);
      continue;
    }
    report.lines.push_back("Image " + a.label + " (" + a.name + "): agreement " + Two(a.agreement));
    if (lowest == nullptr || a.agreement < lowest->agreement) lowest = &a;
    if (a.agreement < kPhotoAgreementThreshold) failing.push_back(&a);
  }
  if (lowest == nullptr) {
    report.lines.push_back("Photo check: no image could be compared with the photos");
  } else if (failing.empty()) {
    report.lines.push_back("Photo check: the package matches its photos (lowest agreement " +
                           Two(lowest->agreement) + ", image " + lowest->label + ")");
  } else {
    report.passed = false;
    std::string line = "Photo check: " + Count(failing.size()) +
                       (failing.size() == 1 ? " image does not match its photos: "
                                            : " images do not match their photos: ");
    for (std::size_t k = 0; k < failing.size(); ++k) {
      line += (k == 0 ? "" : ", ") + failing[k]->label + " (" + Two(failing[k]->agreement) + ")";
    }
    report.lines.push_back(line);
  }
  return report;
}

}  // namespace veltrana
