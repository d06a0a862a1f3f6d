#include "imagery/image_sources.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "base/geo_math.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

// The block cache is shared by all workers; each warps one image at a time from a few source
// blocks, so this is plenty and keeps a run's memory bounded whatever the sources' size.
constexpr long long kGdalCacheBytes = 256LL * 1024 * 1024;
// The coarse data mask of a source has at most this many cells a side.
constexpr int kMaskCells = 1024;
// Points this close to the raster's edge, in pixels, still lie on it (rounding of transforms).
constexpr double kEdgeTolerance = 1e-3;

std::mutex sessionMutex;
int sessionCount = 0;
CPLErrorHandler previousHandler = nullptr;

std::string LastGdalMessage(const std::string& fallback) {
  const std::string message = CPLGetLastErrorMsg();
  return message.empty() ? fallback : message;
}

struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const {
    OGRCoordinateTransformation::DestroyCT(t);
  }
};
using Transform = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

OGRSpatialReference Wgs84() {
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);  // longitude first
  return wgs84;
}

// The source's own coordinate system, longitude or easting first.
OGRSpatialReference SourceSrs(const SourceInfo& source) {
  OGRSpatialReference srs;
  srs.importFromWkt(source.wkt.c_str());
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

Transform MakeTransform(const OGRSpatialReference& from, const OGRSpatialReference& to,
                        const std::string& path) {
  Transform t(OGRCreateCoordinateTransformation(&from, &to));
  if (!t) {
    throw ImportError("The image source " + Quoted(path) +
                      " has a coordinate system that cannot be converted to longitude and "
                      "latitude: " +
                      LastGdalMessage("no transformation is known"));
  }
  return t;
}

// Pixel (x, y) to longitude/latitude, for several points at once.
void PixelsToLonLat(const SourceInfo& s, std::vector<double>& x, std::vector<double>& y) {
  for (std::size_t k = 0; k < x.size(); ++k) {
    const double px = x[k];
    const double py = y[k];
    x[k] = s.geo[0] + px * s.geo[1] + py * s.geo[2];
    y[k] = s.geo[3] + px * s.geo[4] + py * s.geo[5];
  }
  const Transform t = MakeTransform(SourceSrs(s), Wgs84(), s.path);
  std::vector<int> ok(x.size(), 0);
  if (!t->Transform(x.size(), x.data(), y.data(), nullptr, ok.data()) ||
      std::find(ok.begin(), ok.end(), 0) != ok.end()) {
    throw ImportError("The image source " + Quoted(s.path) +
                      " lies where its coordinate system has no longitude and latitude.");
  }
}

// The bands that give the colours: grey, grey and alpha, RGB or RGBA, all of bytes.
void ReadBands(GDALDataset& ds, SourceInfo& s) {
  const int count = ds.GetRasterCount();
  const std::string name = "The image source " + Quoted(s.path);
  if (count < 1) throw ImportError(name + " has no image bands.");
  for (int b = 1; b <= count; ++b) {
    if (ds.GetRasterBand(b)->GetRasterDataType() != GDT_Byte) {
      throw ImportError(name + " does not hold 8-bit pixels: convert it to 8-bit RGB first.");
    }
  }
  if (ds.GetRasterBand(1)->GetColorInterpretation() == GCI_PaletteIndex) {
    throw ImportError(name + " is a palette image: expand it to RGB first.");
  }
  if (count >= 3) s.colourBands = {1, 2, 3};
  if (count == 2) s.alphaBand = 2;
  if (count >= 4 && ds.GetRasterBand(4)->GetColorInterpretation() == GCI_AlphaBand) s.alphaBand = 4;
}

// The longitude/latitude bounds of the raster's outline, and its ground resolution at its centre.
void Measure(SourceInfo& s) {
  std::vector<double> x;
  std::vector<double> y;
  constexpr int kSteps = 16;
  for (int k = 0; k <= kSteps; ++k) {
    const double fx = s.width * static_cast<double>(k) / kSteps;
    const double fy = s.height * static_cast<double>(k) / kSteps;
    x.insert(x.end(), {fx, fx, 0.0, static_cast<double>(s.width)});
    y.insert(y.end(), {0.0, static_cast<double>(s.height), fy, fy});
  }
  const double cx = s.width / 2.0;
  const double cy = s.height / 2.0;
  x.insert(x.end(), {cx, cx + 1.0, cx});
  y.insert(y.end(), {cy, cy, cy + 1.0});
  PixelsToLonLat(s, x, y);
  const std::size_t outline = x.size() - 3;
  const auto [west, east] = std::minmax_element(x.begin(), x.begin() + static_cast<long>(outline));
  const auto [south, north] =
      std::minmax_element(y.begin(), y.begin() + static_cast<long>(outline));
  s.footprint = {*west, *east, *south, *north};
  const DegreeLengths metres = DegreeLengthsAt(y[outline]);
  const auto length = [&](std::size_t k) {
    return std::hypot((x[k] - x[outline]) * metres.lon, (y[k] - y[outline]) * metres.lat);
  };
  s.resolution = std::min(length(outline + 1), length(outline + 2));
  s.pixelDegrees = std::min(std::hypot(s.geo[1], s.geo[4]), std::hypot(s.geo[2], s.geo[5]));
}

// The mask of the pixels that hold data. When it is read coarser than the raster, it is shrunk by
// one cell, so that a cell counts as data only when no cell around it lacks data (the coarse
// read may pass over small gaps).
void ReadMask(GDALDataset& ds, SourceInfo& s) {
  GDALRasterBand* band = ds.GetRasterBand(1);
  if (band->GetMaskFlags() == GMF_ALL_VALID) return;
  const int mw = std::min(s.width, kMaskCells);
  const int mh = std::min(s.height, kMaskCells);
  std::vector<unsigned char> read(static_cast<std::size_t>(mw) * mh);
  if (band->GetMaskBand()->RasterIO(GF_Read, 0, 0, s.width, s.height, read.data(), mw, mh, GDT_Byte,
                                    0, 0, nullptr) != CE_None) {
    throw ImportError("The image source " + Quoted(s.path) +
                      " cannot be read: " + LastGdalMessage("its pixels cannot be read"));
  }
  s.maskWidth = mw;
  s.maskHeight = mh;
  s.mask.assign(read.size(), 0);
  if (mw == s.width && mh == s.height) {
    for (std::size_t k = 0; k < read.size(); ++k) s.mask[k] = read[k] == 255 ? 1 : 0;
    return;
  }
  for (int r = 0; r < mh; ++r) {
    for (int c = 0; c < mw; ++c) {
      bool all = true;
      for (int dr = -1; dr <= 1 && all; ++dr) {
        for (int dc = -1; dc <= 1 && all; ++dc) {
          const int rr = std::clamp(r + dr, 0, mh - 1);
          const int cc = std::clamp(c + dc, 0, mw - 1);
          all = read[static_cast<std::size_t>(rr) * mw + cc] == 255;
        }
      }
      s.mask[static_cast<std::size_t>(r) * mw + c] = all ? 1 : 0;
    }
  }
}

// The coordinate system of a .prj file beside the raster (name.prj or name.ext.prj), which GDAL
// does not read itself for images georeferenced by a world file.
bool ReadPrjBeside(const std::string& path, OGRSpatialReference& srs) {
  std::filesystem::path side(path);
  for (const std::filesystem::path& prj :
       {side.replace_extension(".prj"), std::filesystem::path(path + ".prj")}) {
    std::ifstream in(prj);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    if (srs.SetFromUserInput(text.str().c_str()) == OGRERR_NONE) return true;
  }
  return false;
}

}  // namespace

GdalSession::GdalSession() {
  std::lock_guard<std::mutex> lock(sessionMutex);
  if (sessionCount++ > 0) return;
  GDALAllRegister();
  GDALSetCacheMax64(kGdalCacheBytes);
  previousHandler = CPLSetErrorHandler(CPLQuietErrorHandler);
}

GdalSession::~GdalSession() {
  std::lock_guard<std::mutex> lock(sessionMutex);
  if (--sessionCount > 0) return;
  CPLSetErrorHandler(previousHandler);
}

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

SourceInfo DescribeSource(const std::string& path) {
  if (FolderExists(path)) throw ImportError("The image source " + Quoted(path) + " is a folder");
  if (!FileExists(path)) throw ImportError("The image source " + Quoted(path) + " does not exist");
  CPLErrorReset();
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  const std::string name = "The image source " + Quoted(path);
  if (!ds) {
    throw ImportError(name +
                      " cannot be read: " + LastGdalMessage("it is not an image that GDAL knows"));
  }
  SourceInfo s;
  s.path = path;
  s.width = ds->GetRasterXSize();
  s.height = ds->GetRasterYSize();
  if (ds->GetGeoTransform(s.geo.data()) != CE_None) {
    throw ImportError(name +
                      " has no georeferencing: it needs its own (GeoTIFF) or a world file "
                      "(.jgw, .pgw, .tfw or .wld) beside it.");
  }
  OGRSpatialReference srs;
  if (ds->GetSpatialRef() != nullptr && !ds->GetSpatialRef()->IsEmpty()) {
    srs = *ds->GetSpatialRef();
  } else if (!ReadPrjBeside(path, srs)) {
    throw ImportError(name +
                      " has no coordinate system: it needs its own (GeoTIFF) or a .prj file "
                      "beside it.");
  }
  if (!GDALInvGeoTransform(s.geo.data(), s.inverse.data())) {
    throw ImportError(name + " has a georeferencing that cannot be inverted.");
  }
  char* wkt = nullptr;
  srs.exportToWkt(&wkt);
  s.wkt = wkt;
  CPLFree(wkt);
  s.geographic = srs.IsGeographic();
  ReadBands(*ds, s);
  Measure(s);
  ReadMask(*ds, s);
  return s;
}

void MarkCoveredPoints(const SourceInfo& source, const std::vector<double>& lons,
                       const std::vector<double>& lats, std::vector<unsigned char>& covered) {
  std::vector<double> x = lons;
  std::vector<double> y = lats;
  std::vector<int> ok(x.size(), 0);
  const Transform t = MakeTransform(Wgs84(), SourceSrs(source), source.path);
  t->Transform(x.size(), x.data(), y.data(), nullptr, ok.data());
  const std::array<double, 6>& g = source.inverse;
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (ok[k] == 0) continue;
    const double px = g[0] + x[k] * g[1] + y[k] * g[2];
    const double py = g[3] + x[k] * g[4] + y[k] * g[5];
    if (px < -kEdgeTolerance || py < -kEdgeTolerance || px > source.width + kEdgeTolerance ||
        py > source.height + kEdgeTolerance) {
      continue;
    }
    if (!source.mask.empty()) {
      const int mc = std::clamp(static_cast<int>(px * source.maskWidth / source.width), 0,
                                source.maskWidth - 1);
      const int mr = std::clamp(static_cast<int>(py * source.maskHeight / source.height), 0,
                                source.maskHeight - 1);
      if (source.mask[static_cast<std::size_t>(mr) * source.maskWidth + mc] == 0) continue;
    }
    covered[k] = 1;
  }
}

}  // namespace veltrana
