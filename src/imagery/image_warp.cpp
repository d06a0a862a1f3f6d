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

// The texture in memory: RGBA bands over `bounds`, north up, in WGS 84 longitude/latitude.
GDALDatasetUniquePtr TargetDataset(const Rect& b, int width, int height) {
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr ds(mem->Create("", width, height, 4, GDT_Byte, nullptr));
  double gt[6] = {b.west, (b.east - b.west) / width,    0.0, b.north,
                  0.0,    -(b.north - b.south) / height};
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

// Warps one source onto the target; where the target already holds data from an earlier source,
// the warper blends by this source's alpha, so later sources lie over earlier ones.
// False when a cancel request stopped it.
bool WarpSource(const SourceInfo& s, GDALDataset& target, const std::atomic<bool>& cancel) {
  GDALDatasetUniquePtr src(GDALDataset::Open(s.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!src) throw ImportError(ReadProblem(s));
  GDALWarpOptions* o = GDALCreateWarpOptions();
  o->hSrcDS = GDALDataset::ToHandle(src.get());
  o->hDstDS = GDALDataset::ToHandle(&target);
  o->nBandCount = 3;
  o->panSrcBands = static_cast<int*>(CPLMalloc(3 * sizeof(int)));
  o->panDstBands = static_cast<int*>(CPLMalloc(3 * sizeof(int)));
  for (int k = 0; k < 3; ++k) {
    o->panSrcBands[k] = s.colourBands[static_cast<std::size_t>(k)];
    o->panDstBands[k] = k + 1;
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
  int hasNoData = 0;
  src->GetRasterBand(s.colourBands[0])->GetNoDataValue(&hasNoData);
  if (hasNoData != 0 && s.alphaBand == 0) {
    o->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(3 * sizeof(double)));
    for (int k = 0; k < 3; ++k) {
      o->padfSrcNoDataReal[k] = src->GetRasterBand(o->panSrcBands[k])->GetNoDataValue(&hasNoData);
    }
  }
  // The source's coordinate system as described, which may come from a .prj file.
  char** transformOptions = CSLSetNameValue(nullptr, "SRC_SRS", s.wkt.c_str());
  void* exact = GDALCreateGenImgProjTransformer2(o->hSrcDS, o->hDstDS, transformOptions);
  CSLDestroy(transformOptions);
  void* approx = exact != nullptr
                     ? GDALCreateApproxTransformer(GDALGenImgProjTransform, exact, kTransformError)
                     : nullptr;
  CPLErr result = CE_Failure;
  if (approx != nullptr) {
    o->pTransformerArg = approx;
    o->pfnTransformer = GDALApproxTransform;
    GDALWarpOperation warp;
    result = warp.Initialize(o);
    if (result == CE_None) {
      result = warp.ChunkAndWarpImage(0, 0, target.GetRasterXSize(), target.GetRasterYSize());
    }
    GDALDestroyApproxTransformer(approx);
  }
  if (exact != nullptr) GDALDestroyGenImgProjTransformer(exact);
  GDALDestroyWarpOptions(o);
  if (cancel) return false;
  if (result != CE_None) throw ImportError(ReadProblem(s));
  return true;
}

bool Reaches(const SourceInfo& s, const Rect& b) {
  return s.footprint.west < b.east && b.west < s.footprint.east && s.footprint.south < b.north &&
         b.south < s.footprint.north;
}

}  // namespace

std::optional<RgbaImage> WarpImage(const std::vector<const SourceInfo*>& sources,
                                   const Rect& bounds, int size, const std::atomic<bool>& cancel) {
  return WarpImage(sources, bounds, size, size, cancel);
}

std::optional<RgbaImage> WarpImage(const std::vector<const SourceInfo*>& sources,
                                   const Rect& bounds, int width, int height,
                                   const std::atomic<bool>& cancel) {
  GDALDatasetUniquePtr target = TargetDataset(bounds, width, height);
  for (const SourceInfo* s : sources) {
    if (cancel) return std::nullopt;
    if (Reaches(*s, bounds) && !WarpSource(*s, *target, cancel)) return std::nullopt;
  }
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  if (target->RasterIO(GF_Read, 0, 0, width, height, image.pixels.data(), width, height, GDT_Byte,
                       4, nullptr, 4, static_cast<GSpacing>(width) * 4, 1, nullptr) != CE_None) {
    throw ImportError("The warped image cannot be read back: " + std::string(CPLGetLastErrorMsg()));
  }
  return image;
}

}  // namespace veltrana
