#include "output/draped_overlay_dsf.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/geo_math.h"
#include "base/number_text.h"
#include "mesh/geometry.h"
#include "model/run.h"
#include "output/dsf_conversion.h"
#include "output/scenery_folders.h"
#include "output/tile_definitions.h"
#include "platform/text_file_writer.h"

namespace veltrana {
namespace {

double Merc(double latitude) {
  return MercatorY(Rad(latitude));
}

std::string N9(double value) {
  return FormatNumber(value, NumberWidth, NumberDecimals);
}

// The overlay's text goes whether the conversion worked, failed or could not start.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
  ~RemoveOnExit() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  std::string path_;
};

void WritePolygonBlock(TextFileWriter& out, int index, const DrapedPiece& p) {
  const Rect& b = p.bounds;
  out.WriteLine("BEGIN_POLYGON " + FormatNumber(index, 1, 0) + " 65535 4");
  out.WriteLine("BEGIN_WINDING");
  out.WriteLine("POLYGON_POINT " + N9(b.west) + " " + N9(b.south) + " " + N9(p.s0) + " " +
                N9(p.t0));
  out.WriteLine("POLYGON_POINT " + N9(b.east) + " " + N9(b.south) + " " + N9(p.s1) + " " +
                N9(p.t0));
  out.WriteLine("POLYGON_POINT " + N9(b.east) + " " + N9(b.north) + " " + N9(p.s1) + " " +
                N9(p.t1));
  out.WriteLine("POLYGON_POINT " + N9(b.west) + " " + N9(b.north) + " " + N9(p.s0) + " " +
                N9(p.t1));
  out.WriteLine("END_WINDING");
  out.WriteLine("END_POLYGON");
  out.WriteLine("");
}

}  // namespace

std::optional<DrapedPiece> CutImageToTile(const ImageGrid& grid, int c, int r, const Rect& tile) {
  const Rect image = ImageBounds(grid, c, r);
  const int codes[4] = {PointRegionCode(image.west, image.south, tile),
                        PointRegionCode(image.west, image.north, tile),
                        PointRegionCode(image.east, image.south, tile),
                        PointRegionCode(image.east, image.north, tile)};
  int inside = 0;
  for (int code : codes) inside += code == kInsideCode ? 1 : 0;
  if (inside == 0) return std::nullopt;

  DrapedPiece piece;
  piece.bounds = image;
  if (inside == 4) return piece;
  const bool linear = grid.Spacing == LatitudeSpacing::Linear;
  // Texture coordinates count from the image's own edges, so the pieces of one image in two
  // neighbouring tiles meet at the same coordinate.
  if (image.west < tile.west) {
    piece.s0 = (tile.west - image.west) / grid.ImageWidth;
    piece.bounds.west = tile.west;
  }
  if (image.east > tile.east) {
    piece.s1 = (tile.east - image.west) / grid.ImageWidth;
    piece.bounds.east = tile.east;
  }
  if (image.south < tile.south) {
    piece.t0 = linear ? (tile.south - image.south) / grid.ImageHeight
                      : (Merc(tile.south) - Merc(image.south)) / grid.ImageHeight;
    piece.bounds.south = tile.south;
  }
  if (image.north > tile.north) {
    piece.t1 = linear ? (tile.north - image.south) / grid.ImageHeight
                      : (Merc(tile.north) - Merc(image.south)) / grid.ImageHeight;
    piece.bounds.north = tile.north;
  }
  return piece;
}

void WriteDrapedOverlayDsf(Run& run) {
  const std::string base = CreateSceneryFolders(run);
  const std::string n = run.TileNumberText();
  const DsfTile& tile = run.CurrentTile();
  const Rect tileRect{static_cast<double>(tile.TileWest), static_cast<double>(tile.TileEast),
                      static_cast<double>(tile.TileSouth), static_cast<double>(tile.TileNorth)};
  run.report.Log("Writing new overlay DSF " + n, true);
  // The tile defines the images it places, and no other.
  const ImageGrid& g = run.grid;
  std::vector<std::optional<DrapedPiece>> pieces;
  pieces.reserve(static_cast<std::size_t>(g.LonImages) * static_cast<std::size_t>(g.LatImages));
  for (int r = 0; r < g.LatImages; ++r) {
    for (int c = 0; c < g.LonImages; ++c) pieces.push_back(CutImageToTile(g, c, r, tileRect));
  }
  std::vector<bool> used(pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) used[k] = pieces[k].has_value();
  const TileDefinitions definitions(used);
  const std::string warning = DefinitionCountWarning(n, definitions.Count());
  if (!warning.empty()) run.report.Log(warning, false);

  const std::string finalTextPath = base + ".newdsf.txt";
  const std::string textPath = StagedPath(run, finalTextPath);
  const RemoveOnExit removeText(textPath);
  {
    TextFileWriter out(textPath);
    for (const char* line : {"I", "800", "DSF2TEXT", ""}) out.WriteLine(line);
    out.WriteLine("#" + finalTextPath);
    out.WriteLine("");
    out.WriteLine("PROPERTY sim/overlay 1");
    out.WriteLine("PROPERTY sim/west " + FormatNumber(tile.TileWest, 1, 0));
    out.WriteLine("PROPERTY sim/east " + FormatNumber(tile.TileEast, 1, 0));
    out.WriteLine("PROPERTY sim/north " + FormatNumber(tile.TileNorth, 1, 0));
    out.WriteLine("PROPERTY sim/south " + FormatNumber(tile.TileSouth, 1, 0));
    out.WriteLine("PROPERTY sim/planet earth");
    out.WriteLine("PROPERTY sim/creation_agent Veltrana");
    out.WriteLine("PROPERTY laminar/internal_revision 0");
    for (std::size_t k : definitions.Images()) out.WriteLine(run.ImageDefLines.at(k));
    out.WriteLine("");
    for (std::size_t k : definitions.Images()) {
      WritePolygonBlock(out, definitions.Number(k), *pieces[k]);
    }
    out.WriteLine("# Result code: 0");
    out.Commit();
  }

  run.report.Log("Converting new overlay DSF " + n, true);
  run.report.Log("New overlay DSF " + n + " = " + base + ".dsf", true);
  const DsfConversion result =
      ConvertTextToDsf(run, textPath, StagedPath(run, base + ".dsf"), false);
  if (result.Ok()) {
    run.PackageFiles.push_back(base + ".dsf");
  } else {
    run.FailTile("its overlay DSF was not written: " + result.reason);
  }
}

}  // namespace veltrana
