#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/dsf_tile.h"

namespace veltrana {

struct Run;

// The picture's long side in pixels: a whole tile stays readable at this size.
inline constexpr int kPreviewLongSide = 1600;

// Where the picture puts a longitude and a latitude: the tiles of the run fill it (with a small
// margin), longitudes shrunk by the cosine of the middle latitude so that shapes keep their look,
// north up. Coordinates are output pixels.
struct PreviewFrame {
  double west = 0.0;
  double north = 0.0;
  double xScale = 1.0;  // pixels per degree of longitude
  double yScale = 1.0;  // pixels per degree of latitude
  double margin = 0.0;
  int width = 0;   // of the map
  int height = 0;  // of the map; the caption goes below it
  double X(double lon) const { return margin + (lon - west) * xScale; }
  double Y(double lat) const { return margin + (north - lat) * yScale; }
};

// The frame of a prepared run (run.grid and run.tiles set by PrepareRun).
PreviewFrame MakePreviewFrame(const Run& run, int longSide = kPreviewLongSide);

// One terrain triangle of the new DSF, in output pixels, with the image whose terrain it wears
// (r * LonImages + c), or -1 for other terrain (water, X-Plane's own land).
struct PreviewTriangle {
  double x[3] = {0.0, 0.0, 0.0};
  double y[3] = {0.0, 0.0, 0.0};
  int image = 0;
};

// True when the triangle's extent is under one output pixel both across and down: it would
// draw as nothing but would still cost its bytes.
bool BelowOnePixel(const PreviewTriangle& triangle);

// The triangles of one tile's new DSF that wear one of the job's images, and those of other
// terrain that reach into the area (the rest of the tile is X-Plane's own and left out), the
// number left out for being below one pixel, and a line on what was found (no package yet,
// unreadable, or the counts).
struct TileMesh {
  std::vector<PreviewTriangle> triangles;
  std::size_t otherTerrain = 0;  // of the triangles, those of other terrain
  std::size_t belowOnePixel = 0;
  std::string note;
};

// Where the run writes the tile's new DSF: <package>/Earth nav data/<folder>/<tile>.dsf.
std::string NewDsfPath(const Run& run, const DsfTile& tile);

// Reads the tile's new DSF (unpacked first when 7-Zip packed it) through the project's DSF
// library. A missing or unreadable file gives no triangles and says so in the note; it never
// throws for the file's sake.
TileMesh ReadTileMesh(const Run& run, const DsfTile& tile, const PreviewFrame& frame);

// The picture: tiles and their names, the mesh coloured by image, the image grid with each
// image's file name, the area's sides on top, and a caption. Same run and meshes, same bytes.
std::string PreviewSvg(const Run& run, const PreviewFrame& frame,
                       const std::vector<TileMesh>& meshes);

// The whole preview of a prepared run: the picture and the caption's lines (also in the
// picture), for a front end to log. Method 2 packages have no terrain mesh of their own: no
// triangles are drawn for them and the caption says so. Nothing is written.
struct Preview {
  std::string svg;
  std::vector<std::string> caption;
};
Preview MakePreview(const Run& run, int longSide = kPreviewLongSide);

}  // namespace veltrana
