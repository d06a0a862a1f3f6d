#include "imagery/image_warp.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>

#include "imagery/cubic_warp.h"

namespace veltrana {
namespace {

// The warp works through the source in chunks of at most this many bytes. GDAL asks whether to
// go on only between its reads, so a chunk is read in well under a second; a texture at about the
// source's resolution (1024 × 1024 RGBA and its source window) still fits in one.
constexpr double kWarpMemoryBytes = 16.0 * 1024 * 1024;
// Largest error, in target pixels, of the approximated transform between two exact points.
constexpr double kTransformError = 0.125;

std::string ReadProblem(const SourceInfo& s) {
  const std::string message = CPLGetLastErrorMsg();
  return "The image source " + Quoted(s.path) +
         " cannot be read: " + (message.empty() ? std::string("GDAL cannot open it") : message);
}

void TargetGeoTransform(const Rect& b, int width, int height, double* gt) {
  gt[0] = b.west;
  gt[1] = (b.east - b.west) / width;
  gt[2] = 0.0;
  gt[3] = b.north;
  gt[4] = 0.0;
  gt[5] = -(b.north - b.south) / height;
}

// The texture in memory: RGBA bands over `bounds`, north up, in WGS 84 longitude/latitude, whose
// pixels are the image's own (interleaved, so that nothing is copied back afterwards).
GDALDatasetUniquePtr TargetDataset(const Rect& b, RgbaImage& image) {
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr ds(mem->Create("", image.width, image.height, 0, GDT_Byte, nullptr));
  for (int band = 0; band < 4; ++band) {
    char pointer[64] = {};
    CPLPrintPointer(pointer, image.pixels.data() + band, sizeof pointer - 1);
    char** options = CSLSetNameValue(nullptr, "DATAPOINTER", pointer);
    options = CSLSetNameValue(options, "PIXELOFFSET", "4");
    options = CSLSetNameValue(options, "LINEOFFSET", std::to_string(image.width * 4).c_str());
    ds->AddBand(GDT_Byte, options);
    CSLDestroy(options);
  }
  double gt[6];
  TargetGeoTransform(b, image.width, image.height, gt);
  ds->SetGeoTransform(gt);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  ds->SetSpatialRef(&wgs84);
  ds->GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand);
  return ds;
}

// GDAL's progress callback, called as it reads the source and warps rows: FALSE stops the warp.
int KeepGoing(double, const char*, void* cancel) {
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? FALSE : TRUE;
}

bool Reaches(const SourceInfo& s, const Rect& b) {
  return s.footprint.west < b.east && b.west < s.footprint.east && s.footprint.south < b.north &&
         b.south < s.footprint.north;
}

}  // namespace

// A source's dataset and its transformers to the texture's pixels; the exact transformer takes
// each texture's geotransform in turn.
struct TextureWarper::OpenSource {
  GDALDatasetUniquePtr dataset;
  void* exact = nullptr;
  void* approx = nullptr;

  OpenSource() = default;
  OpenSource(const OpenSource&) = delete;
  OpenSource& operator=(const OpenSource&) = delete;
  ~OpenSource() {
    if (approx != nullptr) GDALDestroyApproxTransformer(approx);
    if (exact != nullptr) GDALDestroyGenImgProjTransformer(exact);
  }
};

TextureWarper::TextureWarper(std::vector<const SourceInfo*> sources)
    : sources_(std::move(sources)), open_(sources_.size()) {}

TextureWarper::~TextureWarper() = default;

TextureWarper::OpenSource& TextureWarper::Open(std::size_t k, GDALDataset& target,
                                               const double* gt) {
  const SourceInfo& s = *sources_[k];
  std::unique_ptr<OpenSource>& open = open_[k];
  if (open) {
    GDALSetGenImgProjTransformerDstGeoTransform(open->exact, gt);
    return *open;
  }
  auto fresh = std::make_unique<OpenSource>();
  fresh->dataset.reset(GDALDataset::Open(s.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!fresh->dataset) throw ImportError(ReadProblem(s));
  // The source's coordinate system as described, which may come from a .prj file.
  char** transformOptions = CSLSetNameValue(nullptr, "SRC_SRS", s.wkt.c_str());
  fresh->exact = GDALCreateGenImgProjTransformer2(GDALDataset::ToHandle(fresh->dataset.get()),
                                                  GDALDataset::ToHandle(&target), transformOptions);
  CSLDestroy(transformOptions);
  if (fresh->exact == nullptr) throw ImportError(ReadProblem(s));
  fresh->approx =
      GDALCreateApproxTransformer(GDALGenImgProjTransform, fresh->exact, kTransformError);
  if (fresh->approx == nullptr) throw ImportError(ReadProblem(s));
  open = std::move(fresh);
  return *open;
}

namespace {

// Transforms the centres of row `row`'s pixels (those from `from`, `count` of them, one apart)
// to source pixel positions; false where the transformer fails.
bool SourcePositions(void* approx, int row, int from, int count, double* x, double* y,
                     std::vector<double>& z, std::vector<int>& ok) {
  z.assign(static_cast<std::size_t>(count), 0.0);
  ok.assign(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    x[i] = from + i + 0.5;
    y[i] = row + 0.5;
  }
  if (!GDALApproxTransform(approx, TRUE, count, x, y, z.data(), ok.data())) return false;
  for (int i = 0; i < count; ++i) {
    if (ok[static_cast<std::size_t>(i)] == 0 || !std::isfinite(x[i]) || !std::isfinite(y[i])) {
      return false;
    }
  }
  return true;
}

bool HasNoData(GDALDataset& src, const SourceInfo& s) {
  for (int band : s.colourBands) {
    int has = 0;
    src.GetRasterBand(band)->GetNoDataValue(&has);
    if (has != 0) return true;
  }
  return false;
}

}  // namespace

TextureWarper::Opaque TextureWarper::WarpOpaque(OpenSource& open, const SourceInfo& s,
                                                RgbaImage& image,
                                                const std::atomic<bool>& cancel) {
  GDALDataset& src = *open.dataset;
  if (s.alphaBand != 0 || !s.mask.empty() || HasNoData(src, s)) return Opaque::NotHere;
  const int width = image.width;
  const int height = image.height;
  std::vector<double> z;
  std::vector<int> ok;
  // The texture's top and bottom rows decide: the source must lie beyond them with room for the
  // kernel, and be at most kFinestSource times finer than the texture. GDAL's warper keeps the
  // 4 × 4 kernel up to about 1.05 and widens it beyond; measured on these rows, 1.03 stays clear.
  // (Each strip below checks its own rows again before it is read.)
  std::vector<double> xs(static_cast<std::size_t>(width));
  std::vector<double> ys(xs.size());
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (int row : {0, height - 1}) {
    if (!SourcePositions(open.approx, row, 0, width, xs.data(), ys.data(), z, ok)) {
      return Opaque::NotHere;
    }
    const auto [loX, hiX] = std::minmax_element(xs.begin(), xs.end());
    const auto [loY, hiY] = std::minmax_element(ys.begin(), ys.end());
    minX = std::min(minX, *loX);
    maxX = std::max(maxX, *hiX);
    minY = std::min(minY, *loY);
    maxY = std::max(maxY, *hiY);
  }
  const SourceWindow whole{nullptr, s.width, s.height, 0};
  if (!CubicFits(whole, minX, minY) || !CubicFits(whole, maxX, maxY)) return Opaque::NotHere;
  constexpr double kFinestSource = 1.03;
  if (maxX - minX > kFinestSource * width || maxY - minY > kFinestSource * height) {
    return Opaque::NotHere;
  }

  // Strips of rows: each strip's source window is read once (GDAL decodes its blocks) and every
  // pixel sampled from it.
  constexpr int kStripRows = 64;
  std::vector<double> x(static_cast<std::size_t>(width) * kStripRows);
  std::vector<double> y(x.size());
  std::vector<float> window;
  int bands[3] = {s.colourBands[0], s.colourBands[1], s.colourBands[2]};
  for (int top = 0; top < height; top += kStripRows) {
    if (cancel) return Opaque::Cancelled;
    const int rows = std::min(kStripRows, height - top);
    for (int r = 0; r < rows; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * width;
      if (!SourcePositions(open.approx, top + r, 0, width, &x[at], &y[at], z, ok)) {
        return Opaque::NotHere;
      }
    }
    const std::size_t n = static_cast<std::size_t>(rows) * width;
    const auto [loX, hiX] = std::minmax_element(x.begin(), x.begin() + static_cast<long>(n));
    const auto [loY, hiY] = std::minmax_element(y.begin(), y.begin() + static_cast<long>(n));
    const int x0 = static_cast<int>(std::floor(*loX - 0.5)) - 1;
    const int y0 = static_cast<int>(std::floor(*loY - 0.5)) - 1;
    const int x1 = static_cast<int>(std::floor(*hiX - 0.5)) + 3;
    const int y1 = static_cast<int>(std::floor(*hiY - 0.5)) + 3;
    if (x0 < 0 || y0 < 0 || x1 > s.width || y1 > s.height) return Opaque::NotHere;
    const int ww = x1 - x0;
    const int wh = y1 - y0;
    // The fourth float of each pixel is never read into: zero from the first allocation on.
    const std::size_t floats = static_cast<std::size_t>(ww) * wh * 4;
    if (window.size() < floats) window.resize(floats, 0.0f);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.pfnProgress = KeepGoing;
    extra.pProgressData = const_cast<std::atomic<bool>*>(&cancel);
    // As floats: each source pixel is sampled many times, and converted once here.
    const CPLErr read = src.RasterIO(GF_Read, x0, y0, ww, wh, window.data(), ww, wh, GDT_Float32,
                                     3, bands, 4 * sizeof(float),
                                     static_cast<GSpacing>(ww) * 4 * sizeof(float), sizeof(float),
                                     &extra);
    if (cancel) return Opaque::Cancelled;
    if (read != CE_None) throw ImportError(ReadProblem(s));
    const SourceWindow view{window.data(), ww, wh, static_cast<std::size_t>(ww) * 4,
                            static_cast<double>(x0), static_cast<double>(y0)};
    SampleCubic(view, x.data(), y.data(), static_cast<int>(n),
                image.pixels.data() + static_cast<std::size_t>(top) * width * 4);
  }
  src.FlushCache(false);
  return Opaque::Done;
}

std::optional<RgbaImage> TextureWarper::Warp(const Rect& bounds, int width, int height,
                                             const std::atomic<bool>& cancel) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  GDALDatasetUniquePtr target = TargetDataset(bounds, image);
  double gt[6];
  TargetGeoTransform(bounds, width, height, gt);
  // One opaque source under the whole texture, the usual case of a large orthophoto: sampled
  // here with the warper's own kernel, without its general machinery.
  std::vector<std::size_t> reaching;
  for (std::size_t k = 0; k < sources_.size(); ++k) {
    if (Reaches(*sources_[k], bounds)) reaching.push_back(k);
  }
  if (reaching.size() == 1 && opaqueSampling_) {
    const std::size_t k = reaching[0];
    switch (WarpOpaque(Open(k, *target, gt), *sources_[k], image, cancel)) {
      case Opaque::Done:
        target.reset();
        ++opaqueSampled_;
        return image;
      case Opaque::Cancelled:
        return std::nullopt;
      case Opaque::NotHere:
        break;
    }
  }
  bool first = true;
  for (std::size_t k = 0; k < sources_.size(); ++k) {
    if (cancel) return std::nullopt;
    const SourceInfo& s = *sources_[k];
    if (!Reaches(s, bounds)) continue;
    OpenSource& open = Open(k, *target, gt);
    GDALDataset& src = *open.dataset;
    GDALWarpOptions* o = GDALCreateWarpOptions();
    o->hSrcDS = GDALDataset::ToHandle(&src);
    o->hDstDS = GDALDataset::ToHandle(target.get());
    o->nBandCount = 3;
    o->panSrcBands = static_cast<int*>(CPLMalloc(3 * sizeof(int)));
    o->panDstBands = static_cast<int*>(CPLMalloc(3 * sizeof(int)));
    for (int b = 0; b < 3; ++b) {
      o->panSrcBands[b] = s.colourBands[static_cast<std::size_t>(b)];
      o->panDstBands[b] = b + 1;
    }
    o->nSrcAlphaBand = s.alphaBand;
    o->nDstAlphaBand = 4;
    o->eResampleAlg = GRA_Cubic;
    o->eWorkingDataType = GDT_Byte;
    o->dfWarpMemoryLimit = kWarpMemoryBytes;
    // A source without overviews is read at full resolution, which for a large one takes minutes:
    // GDAL asks this between the blocks it reads and the rows it warps.
    o->pfnProgress = KeepGoing;
    o->pProgressArg = const_cast<std::atomic<bool>*>(&cancel);
    // The first source starts from the empty texture rather than reading it; later ones lie over
    // what the earlier ones left, blended by their alpha.
    if (first) o->papszWarpOptions = CSLSetNameValue(o->papszWarpOptions, "INIT_DEST", "0");
    first = false;
    int hasNoData = 0;
    src.GetRasterBand(s.colourBands[0])->GetNoDataValue(&hasNoData);
    if (hasNoData != 0 && s.alphaBand == 0) {
      o->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(3 * sizeof(double)));
      for (int b = 0; b < 3; ++b) {
        o->padfSrcNoDataReal[b] = src.GetRasterBand(o->panSrcBands[b])->GetNoDataValue(&hasNoData);
      }
    }
    o->pTransformerArg = open.approx;
    o->pfnTransformer = GDALApproxTransform;
    CPLErr result = CE_Failure;
    {
      GDALWarpOperation warp;
      result = warp.Initialize(o);
      if (result == CE_None) result = warp.ChunkAndWarpImage(0, 0, width, height);
    }
    o->pTransformerArg = nullptr;  // this warper's own, kept for the next texture
    GDALDestroyWarpOptions(o);
    // The source's decoded blocks leave GDAL's block cache now, as they would on closing it, so
    // that a long job's memory stays that of one texture.
    src.FlushCache(false);
    if (cancel) return std::nullopt;
    if (result != CE_None) throw ImportError(ReadProblem(s));
  }
  target.reset();  // flushes nothing: the bands write straight into the image
  return image;
}

std::optional<RgbaImage> WarpImage(const std::vector<const SourceInfo*>& sources,
                                   const Rect& bounds, int size, const std::atomic<bool>& cancel) {
  return WarpImage(sources, bounds, size, size, cancel);
}

std::optional<RgbaImage> WarpImage(const std::vector<const SourceInfo*>& sources,
                                   const Rect& bounds, int width, int height,
                                   const std::atomic<bool>& cancel) {
  TextureWarper warper(sources);
  return warper.Warp(bounds, width, height, cancel);
}

}  // namespace veltrana
