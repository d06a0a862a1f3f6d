#include "ac3d/srtm_elevation.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "base/errors.h"
#include "base/geo_math.h"
#include "base/number_text.h"
#include "model/run.h"

namespace veltrana {
namespace {

bool IsRasterMarked(const VertexRecord& v) {
  return v.Number(kElevation) + 32768 <= 0.000001;
}

void SetElevationFromRaster(const SrtmGrid& grid, VertexRecord& v) {
  if (IsRasterMarked(v)) {
    v.SetComputed(kElevation, SrtmElevationAt(grid, v.Number(kLon), v.Number(kLat)));
  }
}

// Steps of the progress bar: every s items, with s at least 1.
std::size_t ProgressInterval(double itemsPerPercent) {
  return static_cast<std::size_t>(std::max(1.0, std::nearbyint(itemsPerPercent)));
}

}  // namespace

std::optional<SrtmFormat> SrtmFormatForSize(std::uintmax_t bytes) {
  switch (bytes) {
    case 131072:
      return SrtmFormat{256, 1};
    case 2884802:
      return SrtmFormat{1201, 3};
    case 25934402:
      return SrtmFormat{3601, 1};
    default:
      return std::nullopt;
  }
}

SrtmGrid::SrtmGrid(int N, std::string bytes, int tileWest, int tileSouth, LatitudeSpacing spacing)
    : n_(N),
      bytes_(std::move(bytes)),
      west_(tileWest),
      south_(tileSouth),
      spacing_(spacing),
      mercSouth_(MercatorY(Rad(tileSouth))),
      mercNorth_(MercatorY(Rad(tileSouth + 1.0))) {
  if (bytes_.size() != 2 * static_cast<std::size_t>(N) * static_cast<std::size_t>(N)) {
    throw IoError("An elevation raster of " + std::to_string(N) + " x " + std::to_string(N) +
                  " samples needs " + std::to_string(2LL * N * N) + " bytes, not " +
                  std::to_string(bytes_.size()));
  }
}

double SrtmGrid::Sample(double row, double column) const {
  // Clamped as doubles first, so a far-off index never overflows an int.
  const double last = n_ - 1;
  const auto r = static_cast<std::size_t>(std::clamp(row, 0.0, last));
  const auto c = static_cast<std::size_t>(std::clamp(column, 0.0, last));
  const std::size_t offset = 2 * (r * static_cast<std::size_t>(n_) + c);
  const auto low = static_cast<unsigned char>(bytes_[offset]);
  const auto high = static_cast<unsigned char>(bytes_[offset + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

double SrtmElevationAt(const SrtmGrid& grid, double x, double y) {
  const double dx = x - grid.west_;
  const double dy =
      grid.spacing_ == LatitudeSpacing::Linear
          ? y - grid.south_
          : (MercatorY(Rad(y)) - grid.mercSouth_) / (grid.mercNorth_ - grid.mercSouth_);
  const double fx = grid.n_ * dx;
  const double fy = grid.n_ * dy;
  const double ix = std::floor(fx);
  const double iy = std::ceil(fy);
  const double lowerRow = std::max(iy - 1, 0.0);
  const double h00 = grid.Sample(lowerRow, ix);
  const double h01 = grid.Sample(lowerRow, ix + 1);
  const double h10 = grid.Sample(iy, ix);
  const double h11 = grid.Sample(iy, ix + 1);
  // The weights use the row below as computed, also where the sample read was clamped to row 0.
  const double a = ix + 1 - fx;
  const double c = fx - ix;
  const double b = fy - (iy - 1);
  const double d = iy - fy;
  return h00 * a * d + h01 * c * d + h10 * a * b + h11 * c * b;
}

std::string SrtmFilePath(const Run& run) {
  return run.SourceTextPath + ".elevation.raw";
}

void SetSrtmElevations(Run& run) {
  run.report.Log("Reading the raw (SRTM) elevation data", true);
  const std::string path = SrtmFilePath(run);
  MeshRecords& mesh = run.mesh;
  if (mesh.PlanePoints.empty()) return;

  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw IoError("Cannot open the elevation raster \"" + path + "\"");
  const std::streamoff size = in.tellg();
  const auto format = SrtmFormatForSize(size < 0 ? 0 : static_cast<std::uintmax_t>(size));
  if (!format) {
    run.report.Log(
        "The file " + path + " does not appear to be a valid SRTM file: wrong file size.", true);
    return;
  }
  const std::string t = FormatNumber(format->type, 1, 0);
  run.report.Log("The SRTM file is type " + t + " (" + t + " arc second)", true);
  run.report.Log("There are " + FormatNumber(static_cast<double>(format->N) * format->N, 1, 0) +
                     " points in the SRTM file",
                 true);

  // Read once for the whole tile instead of a seek and a two-byte read for each of the four
  // samples of every raster-marked vertex; the heights come out the same.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  if (in.gcount() != size) throw IoError("Cannot read the elevation raster \"" + path + "\"");
  in.close();
  const DsfTile& tile = run.CurrentTile();
  const SrtmGrid grid(format->N, std::move(bytes), tile.TileWest, tile.TileSouth, run.grid.Spacing);

  run.report.Log("Setting PlanePoints Elevation", true);
  run.report.ResetProgress(0, 99, 1);
  const std::size_t pointStep = ProgressInterval(mesh.PlanePoints.size() / 100.0);
  for (std::size_t i = 0; i < mesh.PlanePoints.size(); ++i) {
    SetElevationFromRaster(grid, mesh.PlanePoints[i]);
    if ((i + 1) % pointStep == 0) run.report.StepProgress();
  }

  run.report.Log("Setting BadEdgeTris Elevation", true);
  run.report.ResetProgress(0, 99, 1);
  const std::size_t triangles = mesh.BadEdgeTris.size() / 3;
  const std::size_t triangleStep = ProgressInterval((static_cast<double>(triangles) - 1) / 100.0);
  for (std::size_t t3 = 0; t3 < triangles; ++t3) {
    for (std::size_t k = 0; k < 3; ++k) SetElevationFromRaster(grid, mesh.BadEdgeTris[3 * t3 + k]);
    if ((t3 + 1) % triangleStep == 0) run.report.StepProgress();
  }
}

}  // namespace veltrana
