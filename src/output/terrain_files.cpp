#include "output/terrain_files.h"

#include "base/geo_math.h"
#include "base/number_text.h"
#include "model/run.h"
#include "output/scenery_folders.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

std::string ImageNumbers(const Run& run, int c, int r) {
  return FormatNumber(c + run.grid.XImageStart, 1, 0) + "_" +
         FormatNumber(r + run.grid.YImageStart, 1, 0);
}

}  // namespace

std::string ImageFileName(const Run& run, int c, int r) {
  if (run.flags.SingleImageDebugMode) return "sid.png";
  const std::string extension = ImageTypeText(run.job) == "PNG" ? ".png" : ".dds";
  return run.job.Scenery + "_" + ImageNumbers(run, c, r) + extension;
}

ImageCentre ImageCentreOf(const Run& run, int c, int r) {
  const Rect b = ImageBounds(run.grid, c, r);
  ImageCentre centre;
  centre.lon = (b.west + b.east) / 2;
  centre.lat = run.grid.Spacing == LatitudeSpacing::Linear
                   ? (b.south + b.north) / 2
                   : Deg(InverseMercatorY((MercatorY(Rad(b.north)) + MercatorY(Rad(b.south))) / 2));
  return centre;
}

double LoadCenterSize(const Run& run, int c, int r) {
  const Rect b = ImageBounds(run.grid, c, r);
  const DegreeLengths lengths = DegreeLengthsAt(ImageCentreOf(run, c, r).lat);
  const double width = (b.east - b.west) * lengths.lon;
  const double height = (b.north - b.south) * lengths.lat;
  return width > height ? width : height;
}

void WriteTerrainFiles(Run& run) {
  const std::string terrainFolder = CreateSceneryFolderWith(run, "terrain", "TER");
  run.report.Log("Writing TER files", true);

  const ImageGrid& g = run.grid;
  const bool litOnly = run.job.LITonly;
  const bool lit = run.job.LITtextures || litOnly;
  if (litOnly && IsVersion10OrLater(run.job.Version)) {
    run.report.Log(
        "Warning: LIT only leaves the day texture out of every terrain file, but X-Plane 10 and "
        "later need a day texture in each terrain file",
        false);
  }
  const std::string pixels =
      run.flags.SingleImageDebugMode ? "2048" : std::string(ImageSizeText(run.job));
  run.ImageDefLines.assign(static_cast<std::size_t>(g.LonImages) * g.LatImages, std::string());
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      // A large grid has many files: a cancel request is seen between them.
      if (run.cancel) return;
      const ImageCentre centre = ImageCentreOf(run, c, r);
      const std::string terrainName = run.job.Scenery + "_" + ImageNumbers(run, c, r) + ".ter";
      const std::string image = ImageFileName(run, c, r);
      const std::string path = JoinPath({terrainFolder, terrainName});
      TextFileWriter out(StagedPath(run, path));
      out.WriteLine("I");
      out.WriteLine("800");
      out.WriteLine("TERRAIN");
      out.WriteLine("");
      if (!litOnly) out.WriteLine("BASE_TEX_NOWRAP ../textures/" + image);
      if (lit) out.WriteLine("LIT_TEX_NOWRAP ../textures/LIT_" + image);
      out.WriteLine("LOAD_CENTER " + FormatNumber(centre.lat, 1, 6) + " " +
                    FormatNumber(centre.lon, 1, 6) + " " +
                    FormatNumber(LoadCenterSize(run, c, r), 1, 0) + " " + pixels);
      out.Commit();
      run.PackageFiles.push_back(path);
      run.ImageDefLines[static_cast<std::size_t>(r) * g.LonImages + c] =
          "TERRAIN_DEF terrain/" + terrainName;
    }
  }
}

}  // namespace veltrana
