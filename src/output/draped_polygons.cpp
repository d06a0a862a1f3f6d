#include "output/draped_polygons.h"

#include "base/geo_math.h"
#include "base/number_text.h"
#include "model/run.h"
#include "output/scenery_folders.h"
#include "output/terrain_files.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

std::string ImageNumbers(const Run& run, int c, int r) {
  return FormatNumber(c + run.grid.XImageStart, 1, 0) + "_" +
         FormatNumber(r + run.grid.YImageStart, 1, 0);
}

std::string ImageExtension(const Run& run) {
  return ImageTypeText(run.job) == "PNG" ? ".png" : ".dds";
}

}  // namespace

std::string DrapedNightTextureName(const Run& run, int c, int r) {
  return "LIT_" + run.job.Scenery + "_" + ImageNumbers(run, c, r) + ImageExtension(run);
}

void WriteDrapedPolygonFiles(Run& run) {
  const std::string polygonFolder = CreateSceneryFolderWith(run, "polygons", "POL");
  run.report.Log("Writing POL files", true);

  const ImageGrid& g = run.grid;
  // "LIT only" implies night textures, as it does for the terrain files.
  const bool lit = run.job.LITtextures || run.job.LITonly;
  const std::string layer = "LAYER_GROUP " + std::string(LayerGroupText(run.job)) + " " +
                            std::string(LayerOffsetText(run.job));
  const std::string pixels(ImageSizeText(run.job));
  run.ImageDefLines.assign(static_cast<std::size_t>(g.LonImages) * g.LatImages, std::string());
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) {
      if (run.cancel) return;  // a large grid has many files: the request is seen between them
      const Rect b = ImageBounds(g, c, r);
      const ImageCentre centre = ImageCentreOf(run, c, r);
      const DegreeLengths lengths = DegreeLengthsAt(centre.lat);
      const std::string polygonName = run.job.Scenery + "_" + ImageNumbers(run, c, r) + ".pol";
      const std::string path = JoinPath({polygonFolder, polygonName});
      TextFileWriter out(StagedPath(run, path));
      out.WriteLine("I");
      out.WriteLine("850");
      out.WriteLine("DRAPED_POLYGON");
      out.WriteLine("");
      out.WriteLine("TEXTURE_NOWRAP ../textures/" + ImageFileName(run, c, r));
      if (lit) out.WriteLine("TEXTURE_LIT_NOWRAP ../textures/" + DrapedNightTextureName(run, c, r));
      out.WriteLine("SCALE " + FormatNumber((b.east - b.west) * lengths.lon, 10, 9) + " " +
                    FormatNumber((b.north - b.south) * lengths.lat, 10, 9));
      out.WriteLine(layer);
      out.WriteLine("LOAD_CENTER " + FormatNumber(centre.lat, 1, 6) + " " +
                    FormatNumber(centre.lon, 1, 6) + " " +
                    FormatNumber(LoadCenterSize(run, c, r), 1, 0) + " " + pixels);
      out.Commit();
      run.PackageFiles.push_back(path);
      run.ImageDefLines[static_cast<std::size_t>(r) * g.LonImages + c] =
          "POLYGON_DEF polygons/" + polygonName;
    }
  }
}

}  // namespace veltrana
