#include "imagery/image_warp.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>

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

std::optional<RgbaImage> TextureWarper::Warp(const Rect& bounds, int width, int height,
                                             const std::atomic<bool>& cancel) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  GDALDatasetUniquePtr target = TargetDataset(bounds, image);
  double gt[6];
  TargetGeoTransform(bounds, width, height, gt);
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
